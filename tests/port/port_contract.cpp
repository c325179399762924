// The platform port's contract, held against whichever form is linked in: the POSIX
// form on Linux (ctest) and the Windows form cross-compiled with mingw and run under
// wine. Plain C++ with its own checks so that it needs nothing but the port and
// std::thread on either platform.

#include "zepport_p.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using zepport::kInfinite;
using zepport::MutexHandle;
using zepport::WaitResult;

namespace {

int g_failures = 0;
int g_checks = 0;
const char* g_context = "";

const char* resultName(WaitResult r)
{
    switch (r) {
    case WaitResult::Obtained:
        return "Obtained";
    case WaitResult::TimedOut:
        return "TimedOut";
    case WaitResult::Failed:
        return "Failed";
    case WaitResult::Abandoned:
        return "Abandoned";
    }
    return "(not a WaitResult)";
}

void reportFailure(const char* file, int line, const char* what)
{
    ++g_failures;
    std::fprintf(stderr, "%s:%d: FAILED [%s] %s\n", file, line, g_context, what);
}

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        ++g_checks;                                                                                                    \
        if (!(cond))                                                                                                   \
            reportFailure(__FILE__, __LINE__, #cond);                                                                  \
    } while (0)

#define CHECK_RESULT(actual, expected)                                                                                 \
    do {                                                                                                               \
        ++g_checks;                                                                                                    \
        const WaitResult actual_ = (actual);                                                                           \
        if (actual_ != (expected)) {                                                                                   \
            char what_[256];                                                                                           \
            std::snprintf(what_, sizeof what_, "%s gave %s, expected %s", #actual, resultName(actual_),                \
                          resultName(expected));                                                                       \
            reportFailure(__FILE__, __LINE__, what_);                                                                  \
        }                                                                                                              \
    } while (0)

// Stops a case that cannot go on (no mutex to test with).
#define REQUIRE(cond)                                                                                                  \
    do {                                                                                                               \
        ++g_checks;                                                                                                    \
        if (!(cond)) {                                                                                                 \
            reportFailure(__FILE__, __LINE__, #cond);                                                                  \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

// Long enough that a wait which should block is seen blocking, short enough for wine.
constexpr uint32_t kShortMs = 60;
constexpr auto kSettle = std::chrono::milliseconds(150);

// Waits from a thread of its own and gives the mutex back if it got it, so that the
// probe never leaves an abandoned mutex behind.
WaitResult waitFromOtherThread(MutexHandle m, uint32_t timeoutMs)
{
    WaitResult r = WaitResult::Failed;
    std::thread t([&] {
        r = zepport::waitMutex(m, timeoutMs);
        if (r == WaitResult::Obtained || r == WaitResult::Abandoned)
            zepport::releaseMutex(m);
    });
    t.join();
    return r;
}

// A thread that holds the mutex from start() until finish(), then releases it
// `releases` times and ends. Holding it `depth` times and releasing fewer leaves it
// abandoned when the thread ends.
class Holder
{
public:
    Holder(MutexHandle m, int depth, int releases)
        : m_mutex(m)
        , m_depth(depth)
        , m_releases(releases)
    {
    }
    ~Holder() { finish(); }

    // Returns once the holder thread has made all its waits, with their results.
    std::vector<WaitResult> start()
    {
        m_thread = std::thread([this] {
            std::vector<WaitResult> results;
            for (int i = 0; i < m_depth; ++i)
                results.push_back(zepport::waitMutex(m_mutex, kInfinite));
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_results = results;
                m_holding = true;
            }
            m_cv.notify_all();
            std::unique_lock<std::mutex> g(m_lock);
            m_cv.wait(g, [this] { return m_done; });
            for (int i = 0; i < m_releases; ++i)
                zepport::releaseMutex(m_mutex);
        });
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait(g, [this] { return m_holding; });
        return m_results;
    }

    // Lets the holder release and end, and waits until its thread has ended.
    void finish()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    MutexHandle m_mutex;
    int m_depth;
    int m_releases;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<WaitResult> m_results;
    bool m_holding = false;
    bool m_done = false;
};

// A mutex made for one case and closed at its end.
struct ScopedMutex
{
    MutexHandle handle = zepport::createMutex();
    ScopedMutex() = default;
    ScopedMutex(const ScopedMutex&) = delete;
    ScopedMutex& operator=(const ScopedMutex&) = delete;
    ~ScopedMutex() { zepport::closeMutex(handle); }
};

void freshMutexIsFree()
{
    ScopedMutex a;
    ScopedMutex b;
    REQUIRE(a.handle != nullptr);
    REQUIRE(b.handle != nullptr);
    CHECK(a.handle != b.handle);
    CHECK_RESULT(waitFromOtherThread(a.handle, 0), WaitResult::Obtained);

    // Two mutexes are independent: holding one does not hold the other.
    CHECK_RESULT(zepport::waitMutex(a.handle, kInfinite), WaitResult::Obtained);
    CHECK_RESULT(waitFromOtherThread(b.handle, 0), WaitResult::Obtained);
    CHECK_RESULT(waitFromOtherThread(a.handle, 0), WaitResult::TimedOut);
    zepport::releaseMutex(a.handle);
}

// The holder obtains again at once, and only the last of as many releases frees it.
void recursion()
{
    const struct
    {
        const char* name;
        uint32_t timeoutMs;
    } rows[] = {{"infinite", kInfinite}, {"zero", 0}, {"finite", 1000}};
    for (const auto& row : rows) {
        g_context = row.name;
        ScopedMutex m;
        REQUIRE(m.handle != nullptr);
        CHECK_RESULT(zepport::waitMutex(m.handle, row.timeoutMs), WaitResult::Obtained);
        CHECK_RESULT(zepport::waitMutex(m.handle, row.timeoutMs), WaitResult::Obtained);
        CHECK_RESULT(zepport::waitMutex(m.handle, row.timeoutMs), WaitResult::Obtained);
        zepport::releaseMutex(m.handle);
        CHECK_RESULT(waitFromOtherThread(m.handle, 0), WaitResult::TimedOut);
        zepport::releaseMutex(m.handle);
        CHECK_RESULT(waitFromOtherThread(m.handle, kShortMs), WaitResult::TimedOut);
        zepport::releaseMutex(m.handle);
        CHECK_RESULT(waitFromOtherThread(m.handle, 0), WaitResult::Obtained);
    }
    g_context = "";
}

// A wait on a mutex that another thread holds gives up after its time-out, not before
// and without taking it.
void timeOutWhileAnotherHolds()
{
    ScopedMutex m;
    REQUIRE(m.handle != nullptr);
    Holder holder(m.handle, 1, 1);
    CHECK_RESULT(holder.start().at(0), WaitResult::Obtained);

    const uint32_t timeouts[] = {0, 1, kShortMs, 250};
    for (uint32_t timeoutMs : timeouts) {
        char context[32];
        std::snprintf(context, sizeof context, "%u ms", unsigned(timeoutMs));
        g_context = context;
        const auto begin = std::chrono::steady_clock::now();
        CHECK_RESULT(zepport::waitMutex(m.handle, timeoutMs), WaitResult::TimedOut);
        const auto waited
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        // Windows timers may round a wait down by a tick; a wait that returns at
        // once instead of waiting is what this catches.
        CHECK(waited.count() + 20 >= static_cast<long long>(timeoutMs));
    }
    g_context = "";

    // A timed-out wait left nothing held: after the holder lets go, it is free.
    holder.finish();
    CHECK_RESULT(waitFromOtherThread(m.handle, 0), WaitResult::Obtained);
}

// A waiter stays blocked while the mutex is held and obtains it on the release.
void anotherThreadBlockedUntilRelease()
{
    const struct
    {
        const char* name;
        uint32_t timeoutMs;
    } rows[] = {{"infinite", kInfinite}, {"finite", 30000}};
    for (const auto& row : rows) {
        g_context = row.name;
        ScopedMutex m;
        REQUIRE(m.handle != nullptr);
        CHECK_RESULT(zepport::waitMutex(m.handle, kInfinite), WaitResult::Obtained);
        CHECK_RESULT(zepport::waitMutex(m.handle, kInfinite), WaitResult::Obtained);

        std::atomic<bool> returned{false};
        WaitResult waiterResult = WaitResult::Failed;
        std::thread waiter([&] {
            waiterResult = zepport::waitMutex(m.handle, row.timeoutMs);
            returned = true;
            if (waiterResult == WaitResult::Obtained)
                zepport::releaseMutex(m.handle);
        });
        std::this_thread::sleep_for(kSettle);
        CHECK(!returned);
        zepport::releaseMutex(m.handle);
        std::this_thread::sleep_for(kSettle);
        CHECK(!returned);
        zepport::releaseMutex(m.handle);
        waiter.join();
        CHECK(returned);
        CHECK_RESULT(waiterResult, WaitResult::Obtained);
        CHECK_RESULT(zepport::waitMutex(m.handle, 0), WaitResult::Obtained);
        zepport::releaseMutex(m.handle);
    }
    g_context = "";
}

// A release from a thread that does not hold the mutex changes nothing, whether
// another thread holds it or nobody does.
void releaseFromNonOwner()
{
    ScopedMutex m;
    REQUIRE(m.handle != nullptr);

    // Nobody holds it: releases must not bank a count that a later wait would use up.
    std::thread([&] { zepport::releaseMutex(m.handle); }).join();
    zepport::releaseMutex(m.handle);
    CHECK_RESULT(zepport::waitMutex(m.handle, 0), WaitResult::Obtained);
    zepport::releaseMutex(m.handle);
    CHECK_RESULT(waitFromOtherThread(m.handle, 0), WaitResult::Obtained);

    // The main thread holds it: neither a stranger's release nor a second one by a
    // thread that held it once and let go frees it.
    CHECK_RESULT(zepport::waitMutex(m.handle, kInfinite), WaitResult::Obtained);
    std::thread([&] {
        zepport::releaseMutex(m.handle);
        zepport::releaseMutex(m.handle);
    }).join();
    CHECK_RESULT(waitFromOtherThread(m.handle, kShortMs), WaitResult::TimedOut);
    zepport::releaseMutex(m.handle);
    CHECK_RESULT(waitFromOtherThread(m.handle, 0), WaitResult::Obtained);
}

// A thread that ends while holding the mutex leaves it abandoned: the next wait
// reports that and holds it, once, as an ordinary hold; the wait after that is an
// ordinary one again.
void abandoned()
{
    const struct
    {
        const char* name;
        int depth;    // times the ending thread obtains it
        int releases; // times it releases before it ends (fewer than depth)
        uint32_t nextTimeoutMs;
        bool waiterBlocked; // the next waiter is already waiting when the holder ends
    } rows[] = {
        {"held once, next waits without limit", 1, 0, kInfinite, false},
        {"held once, next waits with a time-out", 1, 0, 1000, false},
        {"held once, next polls", 1, 0, 0, false},
        {"held three times, released once", 3, 1, kInfinite, false},
        {"held once, waiter already blocked", 1, 0, kInfinite, true},
        {"held once, waiter already blocked with a time-out", 1, 0, 30000, true},
    };
    for (const auto& row : rows) {
        g_context = row.name;
        ScopedMutex m;
        REQUIRE(m.handle != nullptr);
        Holder holder(m.handle, row.depth, row.releases);
        for (WaitResult r : holder.start())
            CHECK_RESULT(r, WaitResult::Obtained);

        WaitResult next = WaitResult::Failed;
        if (row.waiterBlocked) {
            std::thread waiter([&] { next = zepport::waitMutex(m.handle, row.nextTimeoutMs); });
            std::this_thread::sleep_for(kSettle);
            holder.finish();
            waiter.join();
            CHECK_RESULT(next, WaitResult::Abandoned);
            // The waiter ended holding it, so it is abandoned once more; take it
            // here so that the rest of the case runs on the main thread.
            CHECK_RESULT(zepport::waitMutex(m.handle, 0), WaitResult::Abandoned);
        } else {
            holder.finish();
            next = zepport::waitMutex(m.handle, row.nextTimeoutMs);
            CHECK_RESULT(next, WaitResult::Abandoned);
        }

        // Held now by the main thread, once.
        CHECK_RESULT(waitFromOtherThread(m.handle, kShortMs), WaitResult::TimedOut);
        CHECK_RESULT(zepport::waitMutex(m.handle, 0), WaitResult::Obtained);
        zepport::releaseMutex(m.handle);
        CHECK_RESULT(waitFromOtherThread(m.handle, 0), WaitResult::TimedOut);
        zepport::releaseMutex(m.handle);
        CHECK_RESULT(waitFromOtherThread(m.handle, 0), WaitResult::Obtained);
        CHECK_RESULT(zepport::waitMutex(m.handle, 0), WaitResult::Obtained);
        zepport::releaseMutex(m.handle);
    }
    g_context = "";
}

void nullHandle()
{
    CHECK_RESULT(zepport::waitMutex(nullptr, 0), WaitResult::Failed);
    CHECK_RESULT(zepport::waitMutex(nullptr, kShortMs), WaitResult::Failed);
    CHECK_RESULT(zepport::waitMutex(nullptr, kInfinite), WaitResult::Failed);
    zepport::releaseMutex(nullptr);
    zepport::closeMutex(nullptr);
}

uint32_t platformProcessId()
{
#ifdef _WIN32
    return uint32_t(GetCurrentProcessId());
#else
    return uint32_t(getpid());
#endif
}

void processId()
{
    const uint32_t id = zepport::currentProcessId();
    CHECK(id != 0);
    CHECK(id == platformProcessId());
    CHECK(zepport::currentProcessId() == id);
    uint32_t fromThread = 0;
    std::thread([&] { fromThread = zepport::currentProcessId(); }).join();
    CHECK(fromThread == id);
}

// Closing gives the mutex back: making and closing many, used or not, keeps working.
void closeMany()
{
    for (int i = 0; i < 2000; ++i) {
        MutexHandle m = zepport::createMutex();
        REQUIRE(m != nullptr);
        if (i % 2 == 0) {
            CHECK_RESULT(zepport::waitMutex(m, 0), WaitResult::Obtained);
            zepport::releaseMutex(m);
        }
        zepport::closeMutex(m);
    }
}

// Files made for the file cases in the current folder, named after the process so
// that two runs do not meet, and removed at the end of each case.
class ScratchFiles
{
public:
    ScratchFiles()
    {
        m_folder = name("zepport-contract-");
#ifdef _WIN32
        CreateDirectoryW(m_folder.c_str(), nullptr);
#else
        mkdir(m_folder.c_str(), 0700);
#endif
    }
    ~ScratchFiles()
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
            remove(*it);
        remove(m_folder);
    }
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // The path of `leaf` in the scratch folder, removed at the end.
    zepport::NativePath path(const char* leaf)
    {
        zepport::NativePath path = m_folder + separator();
        for (const char* c = leaf; *c; ++c)
            path += zepport::PathChar(*c);
        m_made.push_back(path);
        return path;
    }

    // A file of `path` holding `bytes`.
    static bool write(const zepport::NativePath& path, const std::string& bytes)
    {
#ifdef _WIN32
        FILE* file = _wfopen(path.c_str(), L"wb");
#else
        FILE* file = std::fopen(path.c_str(), "wb");
#endif
        if (!file)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }

    const zepport::NativePath& folder() const
    {
        return m_folder;
    }

private:
    static zepport::NativePath name(const char* prefix)
    {
        const std::string text = prefix + std::to_string(platformProcessId());
        return zepport::NativePath(text.begin(), text.end());
    }
    static zepport::NativePath separator()
    {
        return zepport::NativePath(1, zepport::PathChar('/'));
    }
    static void remove(const zepport::NativePath& path)
    {
#ifdef _WIN32
        if (!DeleteFileW(path.c_str()))
            RemoveDirectoryW(path.c_str());
#else
        if (unlink(path.c_str()) != 0)
            rmdir(path.c_str());
#endif
    }

    zepport::NativePath m_folder;
    std::vector<zepport::NativePath> m_made;
};

// A regular file opens and reads to its end; what is missing or not a regular file
// does not open, and nothing waits.
void openForReading()
{
    ScratchFiles files;
    const zepport::NativePath regular = files.path("regular");
    const std::string bytes = "key=hvalue\n";
    REQUIRE(ScratchFiles::write(regular, bytes));

    zepport::FileHandle file = zepport::kNoFile;
    int64_t size = -1;
    REQUIRE(zepport::openForReading(regular.c_str(), &file, &size) == zepport::OpenResult::Opened);
    CHECK(size == int64_t(bytes.size()));
    char buffer[64] = {};
    CHECK(zepport::readFile(file, buffer, sizeof buffer) == int64_t(bytes.size()));
    CHECK(std::string(buffer, bytes.size()) == bytes);
    CHECK(zepport::readFile(file, buffer, sizeof buffer) == 0);
    zepport::closeFile(file);
    zepport::closeFile(zepport::kNoFile);

    const zepport::NativePath missing = files.path("missing");
    CHECK(zepport::openForReading(missing.c_str(), &file, &size) == zepport::OpenResult::Missing);
    CHECK(file == zepport::kNoFile);
    CHECK(zepport::openForReading(files.folder().c_str(), &file, &size) == zepport::OpenResult::NotRegular);
    CHECK(file == zepport::kNoFile);
#ifdef _WIN32
    CHECK(zepport::openForReading(L"NUL", &file, &size) == zepport::OpenResult::NotRegular);
#else
    CHECK(zepport::openForReading("/dev/null", &file, &size) == zepport::OpenResult::NotRegular);
    const zepport::NativePath pipe = files.path("pipe");
    REQUIRE(mkfifo(pipe.c_str(), 0600) == 0);
    CHECK(zepport::openForReading(pipe.c_str(), &file, &size) == zepport::OpenResult::NotRegular);
#endif
}

// What a save would replace: nothing, a regular file, or something it refuses.
void examineSaveTarget()
{
    ScratchFiles files;
    const zepport::NativePath regular = files.path("regular");
    REQUIRE(ScratchFiles::write(regular, "x"));
    zepport::NativePath finalPath;
    zepport::FileOwner owner;

    CHECK(zepport::examineSaveTarget(regular.c_str(), &finalPath, &owner) == zepport::SaveTarget::Regular);
    CHECK(finalPath == regular);
#ifndef _WIN32
    CHECK(owner.known && owner.user == uint32_t(geteuid()));
#endif
    const zepport::NativePath missing = files.path("missing");
    CHECK(zepport::examineSaveTarget(missing.c_str(), &finalPath, &owner) == zepport::SaveTarget::Absent);
    CHECK(finalPath == missing);
    CHECK(zepport::examineSaveTarget(files.folder().c_str(), &finalPath, &owner) == zepport::SaveTarget::NotRegular);
#ifdef _WIN32
    CHECK(zepport::examineSaveTarget(L"NUL", &finalPath, &owner) == zepport::SaveTarget::NotRegular);
#else
    CHECK(zepport::examineSaveTarget("/dev/null", &finalPath, &owner) == zepport::SaveTarget::NotRegular);
    // Links of the caller's own: followed to the end.
    const zepport::NativePath link = files.path("link");
    const zepport::NativePath linkToLink = files.path("link-to-link");
    REQUIRE(symlink("regular", link.c_str()) == 0);
    REQUIRE(symlink("link", linkToLink.c_str()) == 0);
    CHECK(zepport::examineSaveTarget(linkToLink.c_str(), &finalPath, &owner) == zepport::SaveTarget::Regular);
    CHECK(finalPath == files.folder() + "/regular");
    const zepport::NativePath dangling = files.path("dangling");
    REQUIRE(symlink("nothing-here", dangling.c_str()) == 0);
    CHECK(zepport::examineSaveTarget(dangling.c_str(), &finalPath, &owner) == zepport::SaveTarget::DanglingLink);
    const zepport::NativePath loop = files.path("loop");
    REQUIRE(symlink("loop", loop.c_str()) == 0);
    CHECK(zepport::examineSaveTarget(loop.c_str(), &finalPath, &owner) == zepport::SaveTarget::LinkLoop);
#endif
}

struct Case
{
    const char* name;
    void (*run)();
};

// A port that fails to wake a waiter would hang the run; this turns that into a
// failure that names the case.
constexpr auto kCaseLimit = std::chrono::seconds(60);
std::atomic<const char*> g_runningCase{nullptr};
std::atomic<long long> g_caseStartedMs{0};

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void startWatchdog()
{
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const char* name = g_runningCase.load();
            if (name
                && nowMs() - g_caseStartedMs.load()
                    > std::chrono::duration_cast<std::chrono::milliseconds>(kCaseLimit).count()) {
                std::fprintf(stderr, "FAILED: case \"%s\" still running after %lld s: a wait hung\n", name,
                             static_cast<long long>(kCaseLimit.count()));
                std::fflush(stderr);
                std::_Exit(2);
            }
        }
    }).detach();
}

} // namespace

int main()
{
    const Case cases[] = {
        {"fresh mutex is free and independent", freshMutexIsFree},
        {"recursion", recursion},
        {"time-out while another thread holds it", timeOutWhileAnotherHolds},
        {"another thread blocked until release", anotherThreadBlockedUntilRelease},
        {"release from a non-owner", releaseFromNonOwner},
        {"abandoned", abandoned},
        {"null handle", nullHandle},
        {"process id", processId},
        {"close", closeMany},
        {"open for reading", openForReading},
        {"examine a save target", examineSaveTarget},
    };
    startWatchdog();
    int failedCases = 0;
    for (const Case& c : cases) {
        const int before = g_failures;
        g_caseStartedMs = nowMs();
        g_runningCase = c.name;
        c.run();
        g_runningCase = nullptr;
        const bool ok = g_failures == before;
        failedCases += ok ? 0 : 1;
        std::printf("%s %s\n", ok ? "[ ok ]" : "[FAIL]", c.name);
        std::fflush(stdout);
    }
    std::printf("port contract: %d checks, %d failed in %d of %d cases\n", g_checks, g_failures, failedCases,
                int(sizeof cases / sizeof cases[0]));
    return g_failures == 0 ? 0 : 1;
}
