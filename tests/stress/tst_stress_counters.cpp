// The allocation counters under contention: 8 threads x 100,000 updates each leave
// exact totals, also where the tally wraps at 32 bits, and the decrements bring it
// back to where it started.

#include "RowName.h"

#include <zepbase/ZEPBase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kUpdates = 100000;

// Starts every thread's loop at the same moment, so the updates really overlap.
class StartLine
{
public:
    void wait()
    {
        m_waiting.fetch_add(1);
        while (m_waiting.load() < kThreads)
            std::this_thread::yield();
    }

private:
    std::atomic<int> m_waiting{0};
};

template <typename Work>
void runOnThreads(Work work)
{
    StartLine start;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.wait();
            work(t);
        });
    for (std::thread& thread : threads)
        thread.join();
}

struct CounterCase
{
    const char* name;
    qint32 bytesPerUpdate[kThreads];
};

// Test names and failure messages show the row's name.
void PrintTo(const CounterCase& row, std::ostream* out)
{
    *out << row.name;
}

class StressCounters : public ::testing::TestWithParam<CounterCase>
{
};

qint32 wrapped(qint64 value)
{
    return qint32(quint32(quint64(value)));
}

TEST_P(StressCounters, ConcurrentUpdatesLeaveExactTotals)
{
    const CounterCase& c = GetParam();
    const qint32 start = ZEPBase::allocatedBytes();
    qint64 total = 0;
    for (int t = 0; t < kThreads; ++t)
        total += qint64(c.bytesPerUpdate[t]) * kUpdates;

    runOnThreads([&](int t) {
        for (int i = 0; i < kUpdates; ++i)
            ZEPBase::incrementAllocatedBytes(c.bytesPerUpdate[t]);
    });
    EXPECT_EQ(ZEPBase::allocatedBytes(), wrapped(start + total));

    // Half the threads give back while the other half take more, then the roles swap:
    // every update is seen, whatever the interleaving.
    runOnThreads([&](int t) {
        const int partner = (t + kThreads / 2) % kThreads;
        for (int i = 0; i < kUpdates; ++i) {
            if (t < kThreads / 2) {
                ZEPBase::decrementAllocatedBytes(c.bytesPerUpdate[t]);
                ZEPBase::decrementAllocatedBytes(c.bytesPerUpdate[partner]);
            } else {
                ZEPBase::incrementAllocatedBytes(c.bytesPerUpdate[t]);
                ZEPBase::decrementAllocatedBytes(c.bytesPerUpdate[t]);
            }
        }
    });
    EXPECT_EQ(ZEPBase::allocatedBytes(), start);
}

const CounterCase kCounterCases[] = {
    {"OneBytePerUpdate", {1, 1, 1, 1, 1, 1, 1, 1}},
    {"DifferentSizesPerThread", {1, 2, 3, 5, 8, 13, 21, 34}},
    {"NegativeSizes", {-7, 7, -1, 1, 1000, -1000, 3, -3}},
    // 8 x 100,000 x 4,000 bytes is past 2^31: the tally wraps, and wraps back.
    {"WrapsPast32Bits", {4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StressCounters, ::testing::ValuesIn(kCounterCases), rowName);

} // namespace
