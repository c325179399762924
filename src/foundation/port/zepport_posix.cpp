// POSIX form of the platform port: a recursive, robust pthread mutex. Robustness
// gives the abandoned result: when the holder's thread ends without unlocking, the
// next waiter obtains the mutex with EOWNERDEAD, marks it consistent and holds it.
//
// Beside the pthread mutex the port keeps who holds it and how often, so that a
// release by a thread that does not hold it never reaches pthread_mutex_unlock
// (undefined for non-robust mutexes and reported by the thread sanitizer), and so
// that closing can give up exactly the caller's own holds.

#include "zepport_p.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

#include <pthread.h>
#include <unistd.h>

// The thread sanitizer's runtime does not intercept pthread_mutex_clocklock, so
// under it a timed wait would look to it like no lock at all and every release like
// a release of a free mutex. Those builds wait on the wall clock with
// pthread_mutex_timedlock, which it does see; all others use the monotonic clock,
// which a change of the system time does not move.
#if defined(__SANITIZE_THREAD__)
#define ZEPPORT_TIMED_WITH_REALTIME 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEPPORT_TIMED_WITH_REALTIME 1
#endif
#endif

namespace zepport {

namespace {

#ifdef ZEPPORT_TIMED_WITH_REALTIME
constexpr clockid_t kWaitClock = CLOCK_REALTIME;
#else
constexpr clockid_t kWaitClock = CLOCK_MONOTONIC;
#endif

struct PortMutex
{
    pthread_mutex_t native;
    // Token of the holding thread, 0 when free. Written only by the holder, read by
    // any thread to learn whether it is the holder itself.
    std::atomic<uint64_t> owner{0};
    // Holds of the owner; touched only by the thread that holds the mutex.
    uint32_t depth = 0;
};

// A token per thread that is never reused, unlike thread ids or the addresses of
// thread-local variables, which a later thread may get again: a mutex abandoned by
// an ended thread must not look held by its successor.
uint64_t threadToken()
{
    static std::atomic<uint64_t> next{1};
    thread_local const uint64_t token = next.fetch_add(1, std::memory_order_relaxed);
    return token;
}

timespec deadlineAfter(uint32_t timeoutMs)
{
    timespec now{};
    clock_gettime(kWaitClock, &now);
    timespec deadline = now;
    deadline.tv_sec += time_t(timeoutMs / 1000u);
    deadline.tv_nsec += long(timeoutMs % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

WaitResult fromLockResult(PortMutex* m, int rc)
{
    switch (rc) {
    case 0:
        if (m->owner.load(std::memory_order_relaxed) == threadToken()) {
            ++m->depth;
        } else {
            m->depth = 1;
            m->owner.store(threadToken(), std::memory_order_relaxed);
        }
        return WaitResult::Obtained;
    case EOWNERDEAD:
        // The ended holder's count goes with it: the caller holds the mutex once.
        pthread_mutex_consistent(&m->native);
        m->depth = 1;
        m->owner.store(threadToken(), std::memory_order_relaxed);
        return WaitResult::Abandoned;
    case ETIMEDOUT:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
}

bool heldByCaller(const PortMutex* m)
{
    return m->owner.load(std::memory_order_relaxed) == threadToken();
}

void releaseOnce(PortMutex* m)
{
    if (--m->depth == 0)
        m->owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m->native);
}

} // namespace

MutexHandle createMutex()
{
    auto* m = new (std::nothrow) PortMutex;
    if (!m)
        return nullptr;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        delete m;
        return nullptr;
    }
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0
        && pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 && pthread_mutex_init(&m->native, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) {
        delete m;
        return nullptr;
    }
    return m;
}

WaitResult waitMutex(MutexHandle mutex, uint32_t timeoutMs)
{
    auto* m = static_cast<PortMutex*>(mutex);
    if (!m)
        return WaitResult::Failed;
    if (timeoutMs == kInfinite)
        return fromLockResult(m, pthread_mutex_lock(&m->native));
    const timespec deadline = deadlineAfter(timeoutMs);
#ifdef ZEPPORT_TIMED_WITH_REALTIME
    // Its timedlock interceptor also misses EOWNERDEAD, which trylock reports to it.
    int rc = pthread_mutex_trylock(&m->native);
    if (rc == EBUSY)
        rc = pthread_mutex_timedlock(&m->native, &deadline);
    return fromLockResult(m, rc);
#else
    return fromLockResult(m, pthread_mutex_clocklock(&m->native, kWaitClock, &deadline));
#endif
}

void releaseMutex(MutexHandle mutex)
{
    auto* m = static_cast<PortMutex*>(mutex);
    if (m && heldByCaller(m))
        releaseOnce(m);
}

void closeMutex(MutexHandle mutex)
{
    auto* m = static_cast<PortMutex*>(mutex);
    if (!m)
        return;
    // A robust mutex that a thread holds sits in that thread's list of held robust
    // mutexes, which the C library and the kernel walk later. Freeing it while held
    // would leave a dangling entry there, so the caller's holds are given up first.
    while (heldByCaller(m))
        releaseOnce(m);
    pthread_mutex_destroy(&m->native);
    delete m;
}

namespace {

// getpid() is a system call, dear next to a log line, so the id is kept; a child
// made by fork() clears it and asks again. 0 is never a process id of ours.
std::atomic<uint32_t> s_processId{0};

void forgetProcessId()
{
    s_processId.store(0, std::memory_order_relaxed);
}

} // namespace

uint32_t currentProcessId()
{
    uint32_t id = s_processId.load(std::memory_order_relaxed);
    if (id == 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, forgetProcessId) == 0;
        id = uint32_t(getpid());
        if (registered)
            s_processId.store(id, std::memory_order_relaxed);
    }
    return id;
}

} // namespace zepport
