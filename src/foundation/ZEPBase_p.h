// Internal, not API.

#ifndef ZEPBASE_ZEPBASE_P_H
#define ZEPBASE_ZEPBASE_P_H

#include "zepport_p.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QtGlobal>

#include <atomic>
#include <memory>

// Per-object state that a derived library class keeps here because its own exported
// layout cannot grow. Deleted with the object.
class ZEPBaseExtension
{
public:
    virtual ~ZEPBaseExtension() = default;
};

class ZEPBasePrivate
{
public:
    static ZEPBasePrivate* get(const ZEPBase& object) { return object.d; }

    // Atomic, as QSharedData's count is: copies of distinct objects that share a nested
    // object may retain and release it from distinct threads. Unsigned so that the
    // arithmetic wraps at 32 bits by definition.
    std::atomic<quint32> referenceCount{1};
    // Null until the first lock(). Atomic so that two threads locking a fresh object
    // at once end up sharing one mutex.
    std::atomic<zepport::MutexHandle> mutex{nullptr};
    // Null unless the most-derived class has state of its own to keep.
    std::unique_ptr<ZEPBaseExtension> extension;
};

#endif // ZEPBASE_ZEPBASE_P_H
