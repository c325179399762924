// Internal, not API.

#ifndef ZEPBASE_ZEPBASE_P_H
#define ZEPBASE_ZEPBASE_P_H

#include "zepport_p.h"

#include <QtCore/QtGlobal>

#include <atomic>

class ZEPBasePrivate
{
public:
    // Atomic, as QSharedData's count is: copies of distinct objects that share a nested
    // object may retain and release it from distinct threads. Unsigned so that the
    // arithmetic wraps at 32 bits by definition.
    std::atomic<quint32> referenceCount{1};
    // Null until the first lock(). Atomic so that two threads locking a fresh object
    // at once end up sharing one mutex.
    std::atomic<zepport::MutexHandle> mutex{nullptr};
};

#endif // ZEPBASE_ZEPBASE_P_H
