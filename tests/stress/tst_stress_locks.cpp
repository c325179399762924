// Many threads taking and releasing the same objects' locks, with time-outs: nobody
// is ever inside one object's lock together with another thread, a recursive take
// by the holder succeeds at once, an unlock by a thread that does not hold the lock
// releases nothing, pairs taken in opposite orders never deadlock (the time-outs let
// a thread back off), and the first lock of a fresh object, raced by every thread,
// gives all of them the same mutex.

#include "LiveObjects.h"

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

// One lockable object and what the threads record about being inside its lock.
struct Guarded
{
    LiveDictionary object;
    std::atomic<std::thread::id> owner{};
    // Changed only by the thread inside the lock: lost updates show a broken lock.
    qint64 entries = 0;
    std::atomic<qint64> obtained{0};
};

struct Tally
{
    std::atomic<int> overlaps{0};          // a thread found another one inside
    std::atomic<int> recursionFailures{0}; // the holder could not take its own lock again
    std::atomic<int> unlimitedFailures{0}; // a wait without limit returned false
    std::atomic<int> finished{0};
};

void enter(Guarded& g, Tally& tally)
{
    std::thread::id nobody;
    if (!g.owner.compare_exchange_strong(nobody, std::this_thread::get_id()))
        ++tally.overlaps;
    ++g.entries;
    ++g.obtained;
}

void leave(Guarded& g, Tally& tally)
{
    if (g.owner.load() != std::this_thread::get_id())
        ++tally.overlaps;
    g.owner.store(std::thread::id());
}

// Widens the window in which a second thread could wrongly get in.
void stayInside(unsigned spins)
{
    volatile unsigned sink = 0;
    for (unsigned i = 0; i < spins; ++i)
        sink = sink + i;
    if (spins % 4 == 0)
        std::this_thread::yield();
}

class Random
{
public:
    explicit Random(unsigned seed)
        : m_state(seed * 2654435761u + 1u)
    {
    }
    unsigned next(unsigned bound)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state % bound;
    }

private:
    unsigned m_state;
};

// Runs `work(threadIndex)` on kThreads threads started together and waits for them
// within `limit`. A thread still running then is a deadlock: the test reports it and
// ends the process, since such threads cannot be joined.
template <typename Work>
void runOnThreadsWithin(std::chrono::seconds limit, Tally& tally, Work work)
{
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            work(t);
            std::lock_guard<std::mutex> guard(doneMutex);
            ++tally.finished;
            doneSignal.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (!doneSignal.wait_for(lock, limit, [&] { return tally.finished.load() == kThreads; })) {
            std::fprintf(stderr, "deadlock: %d of %d threads still waiting after %lld s\n",
                         kThreads - tally.finished.load(), kThreads, static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
}

class StressLocks : public LiveObjectsTest
{
};

TEST_F(StressLocks, SharedObjectsNeverHaveTwoThreadsInside)
{
    constexpr int kObjects = 4;
    constexpr int kIterations = 10000;
    // 0 and -1 wait without limit; the others are time-outs in milliseconds.
    const qint32 singleTimeouts[] = {0, -1, 1, 20, 1000};
    std::vector<std::unique_ptr<Guarded>> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(std::make_unique<Guarded>());
    Tally tally;
    std::atomic<int> backOffs{0};

    runOnThreadsWithin(std::chrono::seconds(240), tally, [&](int t) {
        Random random(unsigned(t) + 1u);
        for (int i = 0; i < kIterations; ++i) {
            const unsigned op = random.next(10);
            const unsigned index = random.next(kObjects);
            Guarded& a = *objects[index];
            if (op < 6) {
                const qint32 timeout = singleTimeouts[random.next(5)];
                if (!a.object.lock(timeout)) {
                    if (timeout == 0 || timeout == -1)
                        ++tally.unlimitedFailures;
                    continue;
                }
                enter(a, tally);
                if (op % 2 == 0) {
                    if (a.object.lock(1))
                        a.object.unlock();
                    else
                        ++tally.recursionFailures;
                }
                stayInside(random.next(64));
                leave(a, tally);
                a.object.unlock();
            } else if (op < 9) {
                // Two objects in either order: with time-outs a thread that cannot get
                // the second one gives the first back instead of waiting forever.
                Guarded* first = &a;
                Guarded* second = objects[(index + 1 + random.next(kObjects - 1)) % kObjects].get();
                if (!first->object.lock(20))
                    continue;
                enter(*first, tally);
                if (second->object.lock(2)) {
                    enter(*second, tally);
                    stayInside(random.next(32));
                    leave(*second, tally);
                    second->object.unlock();
                } else {
                    ++backOffs;
                }
                leave(*first, tally);
                first->object.unlock();
            } else {
                // This thread holds nothing now: its unlock must not free another's hold.
                a.object.unlock();
            }
        }
    });

    EXPECT_EQ(tally.finished.load(), kThreads);
    EXPECT_EQ(tally.overlaps.load(), 0);
    EXPECT_EQ(tally.recursionFailures.load(), 0);
    EXPECT_EQ(tally.unlimitedFailures.load(), 0);
    for (int i = 0; i < kObjects; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objects[i]->entries, objects[i]->obtained.load());
        EXPECT_GT(objects[i]->entries, 0);
        // Every hold was given back: another thread gets the lock at once.
        std::thread probe([&] {
            EXPECT_TRUE(objects[i]->object.lock(1000));
            objects[i]->object.unlock();
        });
        probe.join();
    }
    RecordProperty("backOffs", backOffs.load());
}

TEST_F(StressLocks, FirstLockOfFreshObjectsRacedByEveryThread)
{
    constexpr int kObjects = 300;
    std::vector<std::unique_ptr<Guarded>> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(std::make_unique<Guarded>());
    Tally tally;
    std::atomic<int> timedOut{0};

    runOnThreadsWithin(std::chrono::seconds(240), tally, [&](int) {
        for (auto& g : objects) {
            if (!g->object.lock(10000)) {
                ++timedOut;
                continue;
            }
            enter(*g, tally);
            stayInside(8);
            leave(*g, tally);
            g->object.unlock();
        }
    });

    EXPECT_EQ(tally.overlaps.load(), 0);
    EXPECT_EQ(timedOut.load(), 0);
    for (int i = 0; i < kObjects; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objects[i]->entries, kThreads);
    }
}

} // namespace
