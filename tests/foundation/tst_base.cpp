// ZEPBase: reference counting, copies, and the per-object recursive lock.

#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A derived object whose destructor leaves a mark, to see deletion through the
// base's virtual destructor.
class Probe : public ZEPBase
{
public:
    explicit Probe(bool* destroyed)
        : m_destroyed(destroyed)
    {
    }
    ~Probe() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

// Locks an object on a thread of its own and holds it until told to let go; then
// it unlocks, or, when told to abandon, ends without unlocking.
class Holder
{
public:
    explicit Holder(ZEPBase& object, int depth = 1)
        : m_thread([this, &object, depth] { run(object, depth); })
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return m_held; });
    }
    ~Holder() { release(); }

    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool obtained() const { return m_obtained; }

    void release() { finish(false); }
    void abandon() { finish(true); }

private:
    void run(ZEPBase& object, int depth)
    {
        bool obtained = true;
        for (int i = 0; i < depth; ++i)
            obtained = object.lock(0) && obtained;
        std::unique_lock<std::mutex> guard(m_mutex);
        m_obtained = obtained;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_letGo; });
        if (!m_abandon) {
            for (int i = 0; i < depth; ++i)
                object.unlock();
        }
    }

    void finish(bool abandon)
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_abandon = abandon;
            m_letGo = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_obtained = false;
    bool m_letGo = false;
    bool m_abandon = false;
    std::thread m_thread;
};

// lock(timeout) on another thread; if it obtained the mutex (normally or not) it
// unlocks before returning. Returns lock's answer.
bool lockElsewhere(ZEPBase& object, qint32 timeout)
{
    return std::async(std::launch::async,
                      [&object, timeout] {
                          const bool ok = object.lock(timeout);
                          if (ok)
                              object.unlock();
                          return ok;
                      })
        .get();
}

// How long a failed lock is given on another thread while this one holds the mutex.
constexpr qint32 kShortWait = 50;
// A generous wait for a lock that must succeed, so that a fault shows as false
// rather than as a hang.
constexpr qint32 kLongWait = 10000;

} // namespace

// ---------------------------------------------------------------------------
// Reference count and deletion

TEST(ZEPBaseCount, NewObjectHoldsOneReferenceAndReleaseDeletesIt)
{
    bool destroyed = false;
    auto* probe = new Probe(&destroyed);
    EXPECT_EQ(referenceCount(*probe), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(probe->release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(ZEPBaseCount, ReleaseCountsDownAndDeletesOnlyAtZero)
{
    for (int extra : {1, 2, 7}) {
        SCOPED_TRACE(extra);
        bool destroyed = false;
        auto* probe = new Probe(&destroyed);
        for (int i = 0; i < extra; ++i)
            probe->retain();
        EXPECT_EQ(referenceCount(*probe), extra + 1);
        for (int left = extra; left > 0; --left) {
            EXPECT_EQ(probe->release(), left);
            EXPECT_FALSE(destroyed);
        }
        EXPECT_EQ(probe->release(), 0);
        EXPECT_TRUE(destroyed);
    }
}

TEST(ZEPBaseCount, DirectDeleteIgnoresTheCount)
{
    for (int extra : {0, 4}) {
        SCOPED_TRACE(extra);
        bool destroyed = false;
        auto* probe = new Probe(&destroyed);
        for (int i = 0; i < extra; ++i)
            probe->retain();
        ZEPBase* base = probe;
        delete base;
        EXPECT_TRUE(destroyed);
    }
}

TEST(ZEPBaseCount, CopyStartsAtOneAndAssignmentKeepsBothCounts)
{
    ZEPBase source;
    for (int i = 0; i < 4; ++i)
        source.retain();
    ASSERT_EQ(referenceCount(source), 5);

    ZEPBase copy(source);
    EXPECT_EQ(referenceCount(copy), 1);
    EXPECT_EQ(referenceCount(source), 5);

    ZEPBase target;
    target.retain();
    target = source;
    EXPECT_EQ(referenceCount(target), 2);
    EXPECT_EQ(referenceCount(source), 5);

    // Counts stay independent afterwards.
    copy.retain();
    EXPECT_EQ(referenceCount(source), 5);
    EXPECT_EQ(source.release(), 4);
    EXPECT_EQ(referenceCount(copy), 2);
    EXPECT_EQ(referenceCount(target), 2);
}

// ---------------------------------------------------------------------------
// The count shared by threads without a lock

namespace {

// Counts its destructions, from whichever thread runs them.
class CountedDeletes : public ZEPBase
{
public:
    explicit CountedDeletes(std::atomic<int>* deletes)
        : m_deletes(deletes)
    {
    }
    ~CountedDeletes() override { ++*m_deletes; }

private:
    std::atomic<int>* m_deletes;
};

int countThreads()
{
    return int(std::max(4u, std::min(16u, std::thread::hardware_concurrency())));
}

} // namespace

// Each thread takes and gives back references of its own, a few held at once; none
// of the updates is lost, so the object ends with its creator's one reference and is
// never deleted on the way.
TEST(ZEPBaseSharedCount, UnlockedRetainsAndReleasesOnManyThreadsLoseNone)
{
    const int threadCount = countThreads();
    constexpr int kRounds = 20000;
    std::atomic<int> deletes{0};
    auto* object = new CountedDeletes(&deletes);
    std::atomic<int> lowest{std::numeric_limits<int>::max()};

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                object->retain();
                object->retain();
                const int left = std::min(object->release(), object->release());
                int seen = lowest.load();
                while (left < seen && !lowest.compare_exchange_weak(seen, left)) { }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_GE(lowest.load(), 1) << "a release while others still held references reported the end";
    EXPECT_EQ(deletes.load(), 0);
    EXPECT_EQ(referenceCount(*object), 1);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(deletes.load(), 1);
}

// Every thread holds one reference and all let go at the same moment: exactly one
// release sees 0 and deletes the object, over many rounds.
TEST(ZEPBaseSharedCount, OfSimultaneousLastReleasesExactlyOneDeletes)
{
    const int threadCount = countThreads();
    constexpr int kRounds = 200;
    std::vector<std::atomic<int>> deletes(kRounds);
    std::vector<std::atomic<int>> zeros(kRounds);
    std::vector<ZEPBase*> objects;
    for (int r = 0; r < kRounds; ++r) {
        objects.push_back(new CountedDeletes(&deletes[size_t(r)]));
        for (int t = 1; t < threadCount; ++t)
            objects.back()->retain();
    }

    std::atomic<int> round{-1};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                while (round.load(std::memory_order_acquire) < r)
                    std::this_thread::yield();
                if (objects[size_t(r)]->release() == 0)
                    ++zeros[size_t(r)];
                ++done;
            }
        });
    }
    for (int r = 0; r < kRounds; ++r) {
        round.store(r, std::memory_order_release);
        while (done.load() < threadCount * (r + 1))
            std::this_thread::yield();
    }
    for (auto& thread : threads)
        thread.join();

    for (int r = 0; r < kRounds; ++r) {
        ASSERT_EQ(zeros[size_t(r)].load(), 1) << "round " << r;
        ASSERT_EQ(deletes[size_t(r)].load(), 1) << "round " << r;
    }
}

// ---------------------------------------------------------------------------
// Copies and assignment never share a mutex

TEST(ZEPBaseCopyLock, CopyOfAHeldObjectHasAFreeMutexOfItsOwn)
{
    ZEPBase source;
    Holder holder(source);
    ASSERT_TRUE(holder.obtained());

    ZEPBase copy(source);
    EXPECT_TRUE(lockElsewhere(copy, kLongWait));
    EXPECT_FALSE(lockElsewhere(source, kShortWait));
}

TEST(ZEPBaseCopyLock, LockingTheCopyLeavesTheSourceFree)
{
    ZEPBase source;
    ASSERT_TRUE(source.lock(0));
    source.unlock();
    ZEPBase copy(source);
    Holder holder(copy);
    ASSERT_TRUE(holder.obtained());
    EXPECT_TRUE(lockElsewhere(source, kLongWait));
    EXPECT_FALSE(lockElsewhere(copy, kShortWait));
}

TEST(ZEPBaseCopyLock, AssignmentKeepsEachSideItsOwnMutex)
{
    ZEPBase source;
    ZEPBase target;
    Holder sourceHolder(source);
    ASSERT_TRUE(sourceHolder.obtained());

    target = source;
    EXPECT_TRUE(lockElsewhere(target, kLongWait));

    // The target's own mutex, held while it is assigned to, stays held.
    ZEPBase other;
    Holder targetHolder(target);
    ASSERT_TRUE(targetHolder.obtained());
    target = other;
    EXPECT_FALSE(lockElsewhere(target, kShortWait));
    EXPECT_TRUE(lockElsewhere(other, kLongWait));
}

// ---------------------------------------------------------------------------
// Recursive and timed locking

TEST(ZEPBaseLock, RecursiveLockNeedsAsManyUnlocks)
{
    ZEPBase object;
    ASSERT_TRUE(object.lock(0));
    ASSERT_TRUE(object.lock(0));

    EXPECT_FALSE(lockElsewhere(object, kShortWait));
    object.unlock();
    EXPECT_FALSE(lockElsewhere(object, kShortWait));
    object.unlock();
    EXPECT_TRUE(lockElsewhere(object, kLongWait));
}

TEST(ZEPBaseLock, TimedLockFailsAfterWaitingWhileAnotherThreadHolds)
{
    for (qint32 timeout : {50, 300}) {
        SCOPED_TRACE(timeout);
        ZEPBase object;
        Holder holder(object);
        ASSERT_TRUE(holder.obtained());

        const auto start = Clock::now();
        EXPECT_FALSE(object.lock(timeout));
        const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        // Only a lower bound: the scheduler may make the wait longer, never shorter.
        EXPECT_GE(waited.count(), timeout * 9 / 10);

        holder.release();
        EXPECT_TRUE(object.lock(kLongWait));
        object.unlock();
    }
}

// 0 and -1 wait without limit; any other negative value is the same 32 bits read
// as unsigned milliseconds, a wait of weeks.
class ZEPBaseUnlimitedLock : public ::testing::TestWithParam<qint32>
{
};

TEST_P(ZEPBaseUnlimitedLock, WaitsUntilTheHolderLetsGo)
{
    ZEPBase object;
    Holder holder(object);
    ASSERT_TRUE(holder.obtained());

    std::atomic<bool> returned{false};
    auto waiter = std::async(std::launch::async, [&] {
        const bool ok = object.lock(GetParam());
        returned = true;
        if (ok)
            object.unlock();
        return ok;
    });
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_FALSE(returned.load()) << "lock(" << GetParam() << ") gave up while the mutex was held";

    holder.release();
    EXPECT_TRUE(waiter.get());
}

INSTANTIATE_TEST_SUITE_P(Timeouts, ZEPBaseUnlimitedLock,
                         ::testing::Values(0, -1, -2, std::numeric_limits<qint32>::min()), rowName);

TEST(ZEPBaseLock, UnlockWithoutHoldingHasNoEffect)
{
    // Never locked: nothing to release, and the object locks normally after.
    ZEPBase fresh;
    fresh.unlock();
    fresh.unlock();
    ASSERT_TRUE(fresh.lock(0));
    EXPECT_FALSE(lockElsewhere(fresh, kShortWait));
    fresh.unlock();
    EXPECT_TRUE(lockElsewhere(fresh, kLongWait));

    // Held by another thread: this thread's unlock does not free it.
    ZEPBase held;
    Holder holder(held);
    ASSERT_TRUE(holder.obtained());
    held.unlock();
    held.unlock();
    EXPECT_FALSE(held.lock(kShortWait));
    holder.release();
    EXPECT_TRUE(held.lock(kLongWait));
    held.unlock();

    // One unlock too many by the owner leaves no credit for the next lock.
    ZEPBase balanced;
    ASSERT_TRUE(balanced.lock(0));
    balanced.unlock();
    balanced.unlock();
    Holder second(balanced);
    ASSERT_TRUE(second.obtained());
    EXPECT_FALSE(balanced.lock(kShortWait));
}

// A thread that ends while holding the mutex: the next lock reports false, yet its
// caller holds the mutex from then on, once, until it unlocks.
struct AbandonCase
{
    const char* name;
    int depth;      // how often the ending thread had locked
    qint32 timeout; // the next locker's time-out
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AbandonCase& row, std::ostream* out)
{
    *out << row.name;
}

class ZEPBaseAbandoned : public ::testing::TestWithParam<AbandonCase>
{
};

TEST_P(ZEPBaseAbandoned, NextLockReportsFalseButHoldsTheMutex)
{
    ZEPBase object;
    {
        Holder holder(object, GetParam().depth);
        ASSERT_TRUE(holder.obtained());
        holder.abandon();
    }

    EXPECT_FALSE(object.lock(GetParam().timeout));
    EXPECT_FALSE(lockElsewhere(object, kShortWait)) << "the mutex was not handed to the next locker";

    object.unlock();
    EXPECT_TRUE(lockElsewhere(object, kLongWait));
    // Recovered: later locks are ordinary again.
    EXPECT_TRUE(object.lock(0));
    object.unlock();
}

INSTANTIATE_TEST_SUITE_P(Cases, ZEPBaseAbandoned,
                         ::testing::Values(AbandonCase{"onceThenUnlimited", 1, 0},
                                           AbandonCase{"twiceThenTimed", 2, 1000},
                                           AbandonCase{"thriceThenMinusOne", 3, -1}),
                         rowName);

// Many threads locking a fresh object at the same moment must all use one mutex:
// at most one of them is ever inside. Repeated over many fresh objects, since the
// mutex is made by whichever lock comes first. The locks have a time-out so that
// threads stranded on a mutex of their own make the test fail, not hang.
TEST(ZEPBaseLock, FirstLocksOnAFreshObjectExcludeEachOther)
{
    const int threadCount = countThreads();
    const int rounds = 300;

    std::vector<std::unique_ptr<ZEPBase>> objects;
    for (int r = 0; r < rounds; ++r)
        objects.push_back(std::make_unique<ZEPBase>());

    std::atomic<int> round{-1};
    std::atomic<int> finished{0};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<bool> failed{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < rounds && !failed; ++r) {
                while (round.load(std::memory_order_acquire) < r && !failed) { }
                ZEPBase& object = *objects[size_t(r)];
                if (!object.lock(2000)) {
                    failed = true;
                    break;
                }
                const int now = ++inside;
                int most = mostInside.load();
                while (now > most && !mostInside.compare_exchange_weak(most, now)) { }
                // Stay inside for a moment so that an overlap cannot slip by.
                const auto until = Clock::now() + std::chrono::microseconds(20);
                while (Clock::now() < until) { }
                --inside;
                object.unlock();
                ++finished;
            }
        });
    }
    for (int r = 0; r < rounds && !failed; ++r) {
        round.store(r, std::memory_order_release);
        while (finished.load() < threadCount * (r + 1) && !failed)
            std::this_thread::yield();
    }
    failed = failed || finished.load() != threadCount * rounds;
    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE(failed.load()) << "a lock timed out: the threads did not share one mutex";
    EXPECT_EQ(mostInside.load(), 1);
}

// Deleting an object whose mutex this thread still holds must not leave that
// mutex behind in the thread's own bookkeeping of held locks: other locks taken
// and given back afterwards would otherwise write into the freed memory.
TEST(ZEPBaseLock, DeletingAHeldObjectLeavesOtherLocksIntact)
{
    std::async(std::launch::async, [] {
        const size_t sizes[] = {8, 16, 24, 32, 40, 48, 56, 64};
        std::vector<std::unique_ptr<unsigned char[]>> blocks;
        blocks.reserve(4 * std::size(sizes));

        ZEPBase other;
        auto* doomed = new ZEPBase;
        ASSERT_TRUE(doomed->lock(0));
        ASSERT_TRUE(doomed->lock(0));
        ASSERT_TRUE(other.lock(0));
        delete doomed;

        // Freed blocks of the sizes involved are likely handed out again at once;
        // fill them with a pattern and see that unlocking the other object leaves
        // them untouched.
        for (int copy = 0; copy < 4; ++copy) {
            for (size_t size : sizes) {
                blocks.emplace_back(new unsigned char[size]);
                std::memset(blocks.back().get(), 0xA5, size);
            }
        }
        other.unlock();
        ASSERT_TRUE(other.lock(0));
        other.unlock();

        for (size_t b = 0; b < blocks.size(); ++b) {
            const size_t size = sizes[b % std::size(sizes)];
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(blocks[b][i], 0xA5) << "block of " << size << " bytes changed at " << i;
        }
    }).get();
}

// ---------------------------------------------------------------------------
// ZEPLocker: the lock held for a scope

TEST(ZEPBaseLocker, HoldsTheLockForItsScope)
{
    ZEPBase object;
    {
        ZEPLocker locker(&object, kLongWait);
        EXPECT_TRUE(locker.isLocked());
        EXPECT_FALSE(lockElsewhere(object, kShortWait));
        {
            ZEPLocker again(&object);
            EXPECT_TRUE(again.isLocked()) << "the lock is recursive";
        }
        EXPECT_FALSE(lockElsewhere(object, kShortWait)) << "the inner locker released the outer one's hold";
    }
    EXPECT_TRUE(lockElsewhere(object, kLongWait));
}

TEST(ZEPBaseLocker, TimesOutWhileAnotherThreadHoldsAndHoldsNothingThen)
{
    ZEPBase object;
    Holder holder(object);
    ASSERT_TRUE(holder.obtained());
    const auto start = Clock::now();
    {
        ZEPLocker locker(&object, kShortWait);
        EXPECT_FALSE(locker.isLocked());
        EXPECT_GE(Clock::now() - start, milliseconds(kShortWait - 5));
    }
    holder.release();
    EXPECT_TRUE(lockElsewhere(object, kLongWait));
}

TEST(ZEPBaseLocker, UnlocksEarlyAndRelocks)
{
    ZEPBase object;
    ZEPLocker locker(&object);
    locker.unlock();
    EXPECT_FALSE(locker.isLocked());
    EXPECT_TRUE(lockElsewhere(object, kLongWait));
    locker.unlock();
    EXPECT_TRUE(lockElsewhere(object, kLongWait)) << "a second unlock() released what it did not hold";

    EXPECT_TRUE(locker.relock(kLongWait));
    EXPECT_TRUE(locker.relock(kLongWait)) << "a held lock is kept, not taken twice";
    EXPECT_FALSE(lockElsewhere(object, kShortWait));
    locker.unlock();
    EXPECT_TRUE(lockElsewhere(object, kLongWait)) << "one unlock() gives back what relock() took";
}

// The mutex that a thread left locked when it ended: the locker does not hold it, and
// gives back what lock() handed over, so the next locker gets it normally.
TEST(ZEPBaseLocker, AnAbandonedMutexIsNotHeldAndIsGivenBack)
{
    ZEPBase object;
    {
        Holder holder(object);
        ASSERT_TRUE(holder.obtained());
        holder.abandon();
    }
    {
        ZEPLocker locker(&object, kLongWait);
        EXPECT_FALSE(locker.isLocked());
    }
    EXPECT_TRUE(lockElsewhere(object, kLongWait));
    ZEPLocker next(&object, kLongWait);
    EXPECT_TRUE(next.isLocked());
}

TEST(ZEPBaseLocker, ANullObjectIsNeverLocked)
{
    ZEPLocker locker(nullptr, kShortWait);
    EXPECT_FALSE(locker.isLocked());
    EXPECT_FALSE(locker.relock());
    locker.unlock();
}
