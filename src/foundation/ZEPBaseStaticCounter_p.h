// Internal, not API.

#ifndef ZEPBASE_ZEPBASESTATICCOUNTER_P_H
#define ZEPBASE_ZEPBASESTATICCOUNTER_P_H

#include <zepbase/ZEPBase.h>

// A process-wide tally guarded by its own ZEPBase lock. Its destructor reports on
// the standard error stream when the tally is not back at its start value.
class ZEPBaseStaticCounter : public ZEPBase
{
public:
    explicit ZEPBaseStaticCounter(const char* name);
    ~ZEPBaseStaticCounter() override;

    void add(qint32 delta);
    qint32 value();

private:
    qint32 difference();

    const qint32 m_start = 0;
    qint32 m_current = 0;
    const char* const m_name;
};

#endif // ZEPBASE_ZEPBASESTATICCOUNTER_P_H
