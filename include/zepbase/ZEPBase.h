#ifndef ZEPBASE_ZEPBASE_H
#define ZEPBASE_ZEPBASE_H

#include <zepbase/zepbase_export.h>

#include <QtCore/QtGlobal>

class QString;
class ZEPBasePrivate;

// Common base of the library's heap objects: an intrusive reference count and a
// recursive lock with a time-out, plus the process-wide allocation counters and
// the diagnostic log as static members.
//
// The reference count is atomic, as Qt's implicitly shared classes count: distinct
// objects may be used in distinct threads even when they hold the same nested object,
// and retain()/release() need no lock. Every other use of one object from several
// threads is serialized by the callers (for instance under lock()); the library's own
// classes never take an object's lock.
class ZEPBASE_EXPORT ZEPBase
{
public:
    // A new object holds one reference (its creator's) and no mutex yet.
    ZEPBase();
    // Same as the default constructor: nothing of `other` is copied, neither its
    // count nor its mutex.
    ZEPBase(const ZEPBase& other);
    // Copies nothing; the count and the mutex stay this object's own.
    ZEPBase& operator=(const ZEPBase& other);
    // Closes the mutex, if one was made. Ignores the count, so an object may be
    // deleted directly.
    virtual ~ZEPBase();

    // Adds one reference. Atomic: any thread holding a reference may call it.
    void retain();
    // Drops one reference and returns the new count. At 0 the object deletes
    // itself through its virtual destructor, so it must have been made with new.
    // Atomic: exactly one of several threads releasing at once sees 0.
    qint32 release();

    // Takes this object's recursive mutex, waiting at most `timeout` milliseconds;
    // 0 and -1 wait without limit, other negative values are a very long wait (the
    // value taken as unsigned). The mutex is made on the first call. Returns true
    // only when the mutex was obtained normally. False on time-out or failure, and
    // also when the previous holder ended without unlocking: the caller then holds
    // the mutex all the same and must unlock it.
    virtual bool lock(qint32 timeout);
    // Releases the mutex once. No effect on an object never locked or from a
    // thread that does not hold the mutex.
    virtual void unlock();

    // Process-wide tallies kept for the library's clients; the library never changes
    // them itself. When the library unloads, each one that is not back at 0 is
    // reported on the standard error stream. Arithmetic wraps at 32 bits.
    static qint32 allocatedBytes();
    // The byte tally gains `bytes`, the instance tally gains 1.
    static void incrementAllocatedBytes(qint32 bytes);
    // The byte tally loses `bytes`, the instance tally loses 1.
    static void decrementAllocatedBytes(qint32 bytes);

    // Hands "<process id>:<message>" to the Qt message handler at debug level, in the
    // logging category "zepbase" (Qt's default handler prints "zepbase: " before it).
    // The rule "zepbase.debug=false" (QT_LOGGING_RULES, QLoggingCategory::setFilterRules)
    // silences the library's lines and nothing else. The message is passed as text,
    // never as a format string.
    static void logDebug(const QString& message);
    // Logs "Error  <message>" (two blanks) through logDebug.
    static void logError(const QString& message);
    // Logs "Error <code> <message>" through logDebug.
    static void logError(qint32 code, const QString& message);

private:
    friend class ZEPBasePrivate;
    ZEPBasePrivate* d;
};

// Holds the lock of a ZEPBase object for a scope, as QMutexLocker holds a QMutex:
//   ZEPLocker locker(dictionary, 500);
//   if (locker.isLocked()) { ... }      // released when `locker` goes out of scope
// A lock() that answers false is not held afterwards: the mutex that it hands over when
// its previous holder ended without unlocking is released at once.
class ZEPLocker
{
public:
    // Locks `object`, waiting as ZEPBase::lock(timeout) waits: at most `timeout`
    // milliseconds, without limit for 0 and -1. A null object is not locked.
    explicit ZEPLocker(ZEPBase* object, qint32 timeout = 0)
        : m_object(object)
    {
        relock(timeout);
    }
    ~ZEPLocker() { unlock(); }
    ZEPLocker(const ZEPLocker&) = delete;
    ZEPLocker& operator=(const ZEPLocker&) = delete;

    // True while this locker holds the lock.
    bool isLocked() const { return m_locked; }
    // Releases the lock now, if this locker holds it.
    void unlock()
    {
        if (m_locked)
            m_object->unlock();
        m_locked = false;
    }
    // Locks again after unlock(), waiting as the constructor does; true when held. A
    // locker that holds the lock already keeps it and answers true.
    bool relock(qint32 timeout = 0)
    {
        if (m_locked || !m_object)
            return m_locked;
        m_locked = m_object->lock(timeout);
        if (!m_locked)
            m_object->unlock();
        return m_locked;
    }

private:
    ZEPBase* const m_object;
    bool m_locked = false;
};

#endif // ZEPBASE_ZEPBASE_H
