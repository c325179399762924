// Internal, not API.

#ifndef ZEPBASE_ZEPBASE_P_H
#define ZEPBASE_ZEPBASE_P_H

#include "zepport_p.h"

#include <QtCore/QtGlobal>

#include <atomic>

class ZEPBasePrivate
{
public:
    qint32 referenceCount = 1;
    // Null until the first lock(). Atomic so that two threads locking a fresh object
    // at once end up sharing one mutex.
    std::atomic<zepport::MutexHandle> mutex{nullptr};
};

#endif // ZEPBASE_ZEPBASE_P_H
