// POSIX form of the platform port: a recursive, robust pthread mutex. Robustness
// gives the abandoned result: when the holder's thread ends without unlocking, the
// next waiter obtains the mutex with EOWNERDEAD, marks it consistent and holds it.

#include "zepport_p.h"

#include <cerrno>
#include <ctime>
#include <new>

#include <pthread.h>
#include <unistd.h>

namespace zepport {

namespace {

timespec deadlineAfter(uint32_t timeoutMs)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec deadline = now;
    deadline.tv_sec += time_t(timeoutMs / 1000u);
    deadline.tv_nsec += long(timeoutMs % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

WaitResult fromLockResult(pthread_mutex_t* m, int rc)
{
    switch (rc) {
    case 0:
        return WaitResult::Obtained;
    case EOWNERDEAD:
        pthread_mutex_consistent(m);
        return WaitResult::Abandoned;
    case ETIMEDOUT:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
}

} // namespace

MutexHandle createMutex()
{
    auto* m = new (std::nothrow) pthread_mutex_t;
    if (!m)
        return nullptr;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        delete m;
        return nullptr;
    }
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0
        && pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0
        && pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) {
        delete m;
        return nullptr;
    }
    return m;
}

WaitResult waitMutex(MutexHandle mutex, uint32_t timeoutMs)
{
    auto* m = static_cast<pthread_mutex_t*>(mutex);
    if (!m)
        return WaitResult::Failed;
    if (timeoutMs == kInfinite)
        return fromLockResult(m, pthread_mutex_lock(m));
    const timespec deadline = deadlineAfter(timeoutMs);
    return fromLockResult(m, pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline));
}

void releaseMutex(MutexHandle mutex)
{
    // A robust recursive mutex checks ownership: a thread that does not hold it
    // gets EPERM and nothing changes.
    if (mutex)
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

void closeMutex(MutexHandle mutex)
{
    auto* m = static_cast<pthread_mutex_t*>(mutex);
    if (!m)
        return;
    // A robust mutex that a thread holds sits in that thread's list of held robust
    // mutexes, which the C library and the kernel walk later. Freeing it while held
    // would leave a dangling entry there, so give up every hold of this thread first
    // (unlock fails with EPERM once the thread no longer holds it).
    while (pthread_mutex_unlock(m) == 0) {
    }
    pthread_mutex_destroy(m);
    delete m;
}

uint32_t currentProcessId()
{
    return uint32_t(getpid());
}

} // namespace zepport
