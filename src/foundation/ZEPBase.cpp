#include <zepbase/ZEPBase.h>

#include "ZEPBase_p.h"
#include "ZEPText_p.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <cstdint>

namespace {

// The category of every line the library logs, so that a rule such as
// "zepbase.debug=false" silences the library and nothing else. A namespace-scope
// object rather than a function-local one: it is made when the library loads, before
// any client's static objects, and destroyed when it unloads, after them, so a client
// that logs from a static destructor (a translator cache released at exit) still finds
// it; and asking it costs one load, with no guard for a first use.
const QLoggingCategory s_category("zepbase");

} // namespace

ZEPBase::ZEPBase()
    : d(new ZEPBasePrivate)
{
}

ZEPBase::ZEPBase(const ZEPBase&)
    : d(new ZEPBasePrivate)
{
}

ZEPBase& ZEPBase::operator=(const ZEPBase&)
{
    return *this;
}

ZEPBase::~ZEPBase()
{
    zepport::closeMutex(d->mutex.load(std::memory_order_acquire));
    delete d;
}

void ZEPBase::retain()
{
    // Taking a reference needs no ordering: the caller already holds one.
    d->referenceCount.fetch_add(1u, std::memory_order_relaxed);
}

qint32 ZEPBase::release()
{
    // Release order publishes this thread's writes to the object; the acquire side
    // makes every other thread's writes visible to the one that destroys it.
    const qint32 count = qint32(d->referenceCount.fetch_sub(1u, std::memory_order_acq_rel) - 1u);
    if (count == 0)
        delete this;
    return count;
}

bool ZEPBase::lock(qint32 timeout)
{
    zepport::MutexHandle mutex = d->mutex.load(std::memory_order_acquire);
    if (!mutex) {
        zepport::MutexHandle made = zepport::createMutex();
        if (!made)
            return false;
        // Another thread may have made one meanwhile: keep the first and close ours.
        if (d->mutex.compare_exchange_strong(mutex, made, std::memory_order_acq_rel))
            mutex = made;
        else
            zepport::closeMutex(made);
    }
    const uint32_t wait = timeout == 0 ? zepport::kInfinite : uint32_t(timeout);
    return zepport::waitMutex(mutex, wait) == zepport::WaitResult::Obtained;
}

void ZEPBase::unlock()
{
    zepport::releaseMutex(d->mutex.load(std::memory_order_acquire));
}

void ZEPBase::logDebug(const QString& message)
{
    if (!s_category.isDebugEnabled())
        return;
    QString line;
    line.reserve(11 + message.size());
    zeptext::appendDecimal(line, zepport::currentProcessId());
    line += QLatin1Char(':');
    line += message;

    // Handed over as a string, never as a format: a percent sign arrives once and a
    // NUL inside a text being reported does not cut the line short. This is the
    // hand-over that QMessageLogger(nullptr, 0, nullptr, category).debug() makes when
    // its stream closes, with the same context, without building a text stream.
    const QMessageLogContext context(nullptr, 0, nullptr, s_category.categoryName());
    qt_message_output(QtDebugMsg, context, line);
}

void ZEPBase::logError(const QString& message)
{
    logDebug(QLatin1String("Error  ") + message);
}

void ZEPBase::logError(qint32 code, const QString& message)
{
    logDebug(QLatin1String("Error ") + QString::number(code) + QLatin1Char(' ') + message);
}
