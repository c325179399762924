// POSIX form of the platform port: a recursive, robust pthread mutex, and the calls
// behind the dictionary's files. Robustness gives the abandoned result: when the
// holder's thread ends without unlocking, the next waiter obtains the mutex with
// EOWNERDEAD, marks it consistent and holds it.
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

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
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

OpenResult openForReading(const PathChar* path, FileHandle* file, int64_t* size)
{
    *file = kNoFile;
    // O_NONBLOCK: opening a pipe that no one writes to, or some devices, would wait; for
    // a regular file it changes nothing.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return OpenResult::Missing;
        case EACCES:
        case EPERM:
            return OpenResult::NotPermitted;
        case ENXIO: // a socket, or a pipe opened with nothing at the other end
            return OpenResult::NotRegular;
        default:
            return OpenResult::Failed;
        }
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        ::close(fd);
        return OpenResult::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return OpenResult::NotRegular;
    }
    *file = fd;
    *size = int64_t(status.st_size);
    return OpenResult::Opened;
}

int64_t readFile(FileHandle file, void* buffer, int64_t capacity)
{
    for (;;) {
        const ssize_t read = ::read(int(file), buffer, size_t(capacity));
        if (read >= 0 || errno != EINTR)
            return int64_t(read);
    }
}

void closeFile(FileHandle file)
{
    if (file != kNoFile)
        ::close(int(file));
}

namespace {

// The kernel follows at most 40 symbolic links in one lookup.
constexpr int kMaxLinks = 40;

NativePath folderOf(const NativePath& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == NativePath::npos)
        return NativePath(".");
    return slash == 0 ? NativePath("/") : path.substr(0, slash);
}

} // namespace

SaveTarget examineSaveTarget(const PathChar* path, NativePath* finalPath, FileOwner* owner)
{
    NativePath current(path);
    for (int links = 0;; ++links) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT)
                return SaveTarget::Unknown;
            if (links > 0)
                return SaveTarget::DanglingLink;
            *finalPath = current;
            *owner = FileOwner();
            return SaveTarget::Absent;
        }
        if (S_ISREG(status.st_mode)) {
            *finalPath = current;
            *owner
                = FileOwner{true, uint32_t(status.st_uid), uint32_t(status.st_gid), uint32_t(status.st_mode & 07777)};
            return SaveTarget::Regular;
        }
        if (!S_ISLNK(status.st_mode))
            return SaveTarget::NotRegular;
        if (links == kMaxLinks)
            return SaveTarget::LinkLoop;
        const NativePath folder = folderOf(current);
        if (status.st_uid != geteuid()) {
            struct stat folderStatus;
            if (stat(folder.c_str(), &folderStatus) != 0 || folderStatus.st_uid != status.st_uid)
                return SaveTarget::ForeignLink;
        }
        // st_size is the length of the link's text where the file system knows it; room
        // for one more shows that all of it came.
        NativePath target(size_t(status.st_size) + 64, '\0');
        ssize_t length;
        while ((length = readlink(current.c_str(), &target[0], target.size())) >= 0 && size_t(length) >= target.size()
               && target.size() < (size_t(1) << 16))
            target.resize(target.size() * 2);
        if (length < 0 || size_t(length) >= target.size())
            return SaveTarget::Unknown;
        target.resize(size_t(length));
        current = !target.empty() && target[0] == '/' ? target : folder + '/' + target;
    }
}

void keepOwner(int fd, const FileOwner& owner)
{
    if (!owner.known)
        return;
    // The caller may give a file away only as root; its own files it may give any group
    // it is in. A change of owner clears the set-user and set-group bits, so the mode
    // comes last.
    if (fchown(fd, uid_t(owner.user), gid_t(owner.group)) != 0)
        (void)fchown(fd, uid_t(-1), gid_t(owner.group));
    (void)fchmod(fd, mode_t(owner.mode));
}

} // namespace zepport
