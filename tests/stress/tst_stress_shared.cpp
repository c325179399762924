// Objects shared between threads the way callers are told to share them: reference
// counts and dictionary contents changed only under the object's lock. The counts
// end where they started, and the log takes lines from many threads at once, each
// line whole and exactly once.

#include "LiveObjects.h"
#include "MessageCapture.h"

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

template <typename Work>
void runOnThreads(Work work)
{
    // Each thread counts itself in and spins until the count reaches kThreads, so no work(t)
    // begins before the last thread is running and the loops can overlap.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            work(t);
        });
    // The threads use ready and work by reference, so they must end before this frame does.
    for (std::thread& thread : threads)
        thread.join();
}

class StressShared : public LiveObjectsTest
{
};

TEST_F(StressShared, CountsChangedUnderTheLockEndWhereTheyStarted)
{
    constexpr int kRounds = 5000;
    auto* shared = new LiveDictionary;
    auto* nested = new LiveDictionary;
    shared->set(QStringLiteral("nested"), static_cast<ZEPDictionary*>(nested));
    std::atomic<int> lockFailures{0};

    runOnThreads([&](int t) {
        const QString key = QStringLiteral("t") + QString::number(t);
        for (int i = 0; i < kRounds; ++i) {
            // A failed lock skips the round, because neither the changes nor unlock() may run
            // without it; the tally is checked after the join.
            if (!shared->lock(1000)) {
                ++lockFailures;
                continue;
            }
            shared->retain();
            {
                // A value copy and a getDictionary() each hold the nested one for a while.
                ZEPValue copy = shared->getValue(QStringLiteral("nested"));
                // getDictionary() hands over a reference to be released here, while copy drops its
                // own at the end of the block, still before unlock().
                ZEPDictionary* held = shared->getDictionary(QStringLiteral("nested"));
                // nested is not locked itself: the threads reach it through shared, whose lock
                // covers it too.
                held->set(key, qint32(i));
                held->release();
            }
            shared->set(key, qint32(i));
            shared->release();
            shared->unlock();
        }
    });

    EXPECT_EQ(lockFailures.load(), 0);
    EXPECT_EQ(referenceCount(*shared), 1);
    EXPECT_EQ(referenceCount(*nested), 2); // ours and the entry's
    for (int t = 0; t < kThreads; ++t) {
        const QString key = QStringLiteral("t") + QString::number(t);
        // Each thread writes its own key, so the last round's 4999 must stand under all eight; a
        // lost last write would leave an older value.
        EXPECT_EQ(shared->getLong(key), kRounds - 1);
        EXPECT_EQ(nested->getLong(key), kRounds - 1);
    }
    // Our reference goes first and leaves the entry's as the last, so freeing shared frees nested
    // too and the fixture's live count comes out even.
    nested->release();
    EXPECT_EQ(shared->release(), 0);
}

TEST_F(StressShared, LogLinesFromManyThreadsArriveWholeAndOnce)
{
    constexpr int kLines = 2000;
    MessageCapture log;
    runOnThreads([&](int t) {
        for (int i = 0; i < kLines; ++i) {
            const QString text = QStringLiteral("line %1 of thread %2").arg(i).arg(t);
            if (i % 2 == 0)
                ZEPBase::logDebug(text);
            else
                ZEPBase::logError(t, text);
        }
    });

    const QStringList raw = log.raw();
    ASSERT_EQ(raw.size(), kThreads * kLines);
    const QString prefix = logPrefix();
    QSet<QString> seen;
    for (const QString& line : raw) {
        ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
        seen.insert(line.mid(prefix.size()));
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            const QString text = QStringLiteral("line %1 of thread %2").arg(i).arg(t);
            const QString expected = i % 2 == 0 ? text : QStringLiteral("Error %1 %2").arg(t).arg(text);
            EXPECT_TRUE(seen.contains(expected)) << expected.toStdString();
        }
    }
    // With 16000 raw lines, 16000 distinct ones leave no room for a duplicate.
    EXPECT_EQ(seen.size(), kThreads * kLines);
}

} // namespace
