// Distinct objects in distinct threads, without a lock, while they share what they
// hold: each thread has its own copy of a dictionary, and the copies share the
// source's nested dictionaries and parent. Each thread reads, copies, snapshots,
// writes as text and releases in a loop. Under ThreadSanitizer any write that a read
// path makes to the shared dictionaries, or a count that is not updated atomically,
// is reported; without it, a lost count update shows in the final counts.

#include "LiveObjects.h"
#include "MessageCapture.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class StressReentrant : public LiveObjectsTest
{
};

TEST_F(StressReentrant, CopiesSharingNestedDictionariesAreUsedOnTwoThreadsWithoutALock)
{
    constexpr int kThreads = 2;
    constexpr int kRounds = 5000;

    auto* defaults = new LiveDictionary;
    defaults->set(QStringLiteral("theme"), QStringLiteral("dark"));
    auto* inner = new LiveDictionary;
    inner->set(QStringLiteral("depth"), qint32(2));
    auto* window = new LiveDictionary;
    window->set(QStringLiteral("width"), qint32(800));
    window->set(QStringLiteral("height"), qint32(600));
    window->set(QStringLiteral("title"), QStringLiteral("Main"));
    window->set(QStringLiteral("tags"), QStringList{QStringLiteral("a"), QStringLiteral("b c")});
    window->set(QStringLiteral("inner"), static_cast<ZEPDictionary*>(inner));
    auto* source = new ZEPDictionary(defaults);
    source->set(QStringLiteral("user"), QStringLiteral("ada"));
    source->set(QStringLiteral("window"), static_cast<ZEPDictionary*>(window));
    // Enough entries that the shared dictionaries and the copies have hash indexes,
    // which the lookups read on both threads.
    for (int i = 0; i < 40; ++i) {
        defaults->set(QStringLiteral("option%1").arg(i), qint32(i));
        window->set(QStringLiteral("column%1").arg(i), qint32(i));
        source->set(QStringLiteral("recent%1").arg(i), qint32(i));
    }
    const QString text = source->marshal();

    std::vector<ZEPDictionary*> copies;
    for (int t = 0; t < kThreads; ++t)
        copies.push_back(new ZEPDictionary(*source));

    // The interpolation's lines are not what is under test here.
    QLoggingCategory::setFilterRules(QStringLiteral("zepbase.debug=false"));

    std::atomic<int> wrong{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, mine = copies[size_t(t)]] {
            const auto expect = [&](bool ok) {
                if (!ok)
                    ++wrong;
            };
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                expect(mine->getLong(QStringLiteral("window.width")) == 800);
                expect(mine->getString(QStringLiteral("window.title")) == QStringLiteral("Main"));
                expect(mine->getStringList(QStringLiteral("window.tags")).value(1) == QStringLiteral("b c"));
                expect(mine->getLong(QStringLiteral("window.inner.depth")) == 2);
                expect(mine->typeOf(QStringLiteral("window.inner")) == eDictionary);
                expect(mine->getString(QStringLiteral("theme")) == QStringLiteral("dark"));
                expect(mine->getLong(QStringLiteral("window.column17")) == 17);
                expect(mine->getLong(QStringLiteral("option29")) == 29);
                expect(mine->getLong(QStringLiteral("recent33")) == 33);
                expect(!mine->exists(QStringLiteral("window.column40")));

                // Values and references held for a while, then let go.
                const ZEPValue held = mine->getValue(QStringLiteral("window"));
                ZEPValue again = held;
                ZEPDictionary* borrowed = again;
                expect(borrowed == window && borrowed->getLong(QStringLiteral("height")) == 600);
                ZEPDictionary* taken = mine->getDictionary(QStringLiteral("window.inner"));
                expect(taken == inner && taken->getLong(QStringLiteral("depth")) == 2);
                taken->release();

                // A copy of this thread's dictionary, and snapshots of the shared nested one.
                ZEPDictionary* copy = new ZEPDictionary(*mine);
                expect(copy->getLong(QStringLiteral("window.inner.depth")) == 2);
                copy->release();
                ZEPDictionary snapshot;
                snapshot.update(*borrowed);
                expect(snapshot.getLong(QStringLiteral("width")) == 800);
                snapshot = *borrowed;
                expect(snapshot.getString(QStringLiteral("title")) == QStringLiteral("Main"));

                expect(mine->marshal() == text);
                ZEPDictionaryList list;
                list.append(mine);
                expect(list.interpolateString(QStringLiteral("%{user}: %{theme}"), nullptr)
                       == QStringLiteral("ada: dark"));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(wrong.load(), 0);
    // Ours, the source's and each copy's: no update of a shared count was lost.
    EXPECT_EQ(referenceCount(*window), 2 + kThreads);
    EXPECT_EQ(referenceCount(*defaults), 2 + kThreads);
    EXPECT_EQ(referenceCount(*inner), 2);
    for (ZEPDictionary* copy : copies)
        EXPECT_EQ(copy->release(), 0);
    EXPECT_EQ(source->release(), 0);
    EXPECT_EQ(window->release(), 0);
    EXPECT_EQ(inner->release(), 0);
    EXPECT_EQ(defaults->release(), 0);
}

} // namespace
