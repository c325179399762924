#include "ZEPBaseStaticCounter_p.h"

#include <cstdio>

namespace {

qint32 wrappingAdd(qint32 a, qint32 b)
{
    return qint32(quint32(a) + quint32(b));
}

// Defined in this order on purpose: statics are destroyed in reverse, and the
// reports at unload must come instance counter first, then bytes counter.
ZEPBaseStaticCounter s_bytesCounter("ZEPBase Allocated Bytes");
ZEPBaseStaticCounter s_instanceCounter("ZEPBase Allocated Instances");

} // namespace

ZEPBaseStaticCounter::ZEPBaseStaticCounter(const char* name)
    : m_name(name)
{
}

ZEPBaseStaticCounter::~ZEPBaseStaticCounter()
{
    if (difference() != 0) {
        const qint32 diff = difference();
        std::fprintf(stderr,
                     "!!!!! -----------\n!!!!! Counter Discrepancy detected at shutdown in %s: %ld\n"
                     "!!!!! ---------\n\n",
                     m_name, long(diff));
    }
}

qint32 ZEPBaseStaticCounter::difference()
{
    lock(0);
    const qint32 diff = qint32(quint32(m_current) - quint32(m_start));
    unlock();
    return diff;
}

void ZEPBaseStaticCounter::add(qint32 delta)
{
    // The update is made whatever lock() answers: without a time-out it fails only
    // when no mutex can be made or the last holder ended while holding it.
    lock(0);
    m_current = wrappingAdd(m_current, delta);
    unlock();
}

qint32 ZEPBaseStaticCounter::value()
{
    lock(0);
    const qint32 current = m_current;
    unlock();
    return current;
}

qint32 ZEPBase::allocatedBytes()
{
    return s_bytesCounter.value();
}

void ZEPBase::incrementAllocatedBytes(qint32 bytes)
{
    s_bytesCounter.add(bytes);
    s_instanceCounter.add(1);
}

void ZEPBase::decrementAllocatedBytes(qint32 bytes)
{
    s_bytesCounter.add(qint32(0u - quint32(bytes)));
    s_instanceCounter.add(-1);
}
