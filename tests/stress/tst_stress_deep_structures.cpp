// Structures far deeper than any text reads into, built in code: chains of nested
// dictionaries, parent chains and mixtures of the two, built, used and released on a
// thread whose stack is 256 KiB. Nothing may recurse once per level: at these depths
// that would overflow such a stack many times over.

#include "LiveObjects.h"
#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QThread>

#include <functional>
#include <memory>

namespace {

constexpr uint kSmallStack = 256 * 1024;

// Runs `work` on a new thread with a 256 KiB stack and waits for it.
void onSmallStack(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setStackSize(kSmallStack);
    thread->start();
    ASSERT_TRUE(thread->wait());
}

enum class Link {
    Nested, // each level holds the next as an eDictionary value under "k"
    Parent, // each level is the parent of the one before: the first one holds the chain
    Mixed,  // the two in turn
};

struct DeepShape
{
    const char* name;
    Link link;
    int depth;
};

// The first dictionary of a chain of `depth` live dictionaries linked as `link` says;
// the caller holds its one reference, and every other level is held by the level
// before it only. The last level holds "leaf".
ZEPDictionary* buildChain(Link link, int depth)
{
    ZEPDictionary* below = new LiveDictionary;
    below->set(QStringLiteral("leaf"), qint32(depth));
    for (int level = depth - 2; level >= 0; --level) {
        const bool nested = link == Link::Nested || (link == Link::Mixed && level % 2 == 0);
        ZEPDictionary* above = nested ? new LiveDictionary : new LiveDictionary(below);
        if (nested)
            above->set(QStringLiteral("k"), below);
        below->release();
        below = above;
    }
    return below;
}

class DeepStructures : public LiveObjectsTest, public ::testing::WithParamInterface<DeepShape>
{
};

TEST_P(DeepStructures, BuiltUsedAndReleasedOnASmallStack)
{
    const DeepShape& shape = GetParam();
    int liveAfterBuilding = 0;
    qint32 leaf = 0;
    qint32 leftAfterRelease = -1;
    onSmallStack([&] {
        ZEPDictionary* first = buildChain(shape.link, shape.depth);
        liveAfterBuilding = liveObjectCount().load();
        // A parent chain answers from its far end: the lookup walks every level.
        if (shape.link == Link::Parent)
            leaf = first->getLong(QStringLiteral("leaf"));
        leftAfterRelease = first->release();
    });
    EXPECT_EQ(liveAfterBuilding, shape.depth);
    if (shape.link == Link::Parent) {
        EXPECT_EQ(leaf, shape.depth);
    }
    EXPECT_EQ(leftAfterRelease, 0);
    EXPECT_EQ(liveObjectCount().load(), 0) << "every level is destroyed before release() returns";
}

INSTANTIATE_TEST_SUITE_P(Chains, DeepStructures,
                         ::testing::Values(DeepShape{"Nested8192", Link::Nested, 8192},
                                           DeepShape{"Nested100000", Link::Nested, 100000},
                                           DeepShape{"Parents100000", Link::Parent, 100000},
                                           DeepShape{"Mixed100000", Link::Mixed, 100000}),
                         rowName);

// A chain released while a caller still holds a level far down: only the levels above
// it go, the rest stays whole until the caller lets go too.
TEST_F(DeepStructures, PartHeldElsewhereOutlivesTheRest)
{
    constexpr int kDepth = 50000;
    constexpr int kHeldAt = 20000;
    int liveWhileHeld = 0;
    qint32 leaf = 0;
    onSmallStack([&] {
        ZEPDictionary* first = buildChain(Link::Nested, kDepth);
        ZEPDictionary* held = first;
        held->retain();
        for (int level = 0; level < kHeldAt; ++level) {
            ZEPDictionary* next = held->getDictionary(QStringLiteral("k"));
            held->release();
            held = next;
        }
        first->release();
        liveWhileHeld = liveObjectCount().load();
        QString path;
        for (int level = kHeldAt; level < kDepth - 1; ++level)
            path += QStringLiteral("k.");
        leaf = held->getLong(path + QStringLiteral("leaf"));
        held->release();
    });
    EXPECT_EQ(liveWhileHeld, kDepth - kHeldAt);
    EXPECT_EQ(leaf, kDepth);
}

// getValue() asks each parent what the parent's own getValue() answers; up a chain of
// plain dictionaries it does so in a loop, so no length of chain overflows a small
// stack, whether the value is found at the far end or nowhere.
TEST_F(DeepStructures, ValueLookupUpAParentChainOfPlainDictionaries)
{
    constexpr int kLength = 100000;
    ZEPValue found;
    ZEPValue missing;
    qint32 leftAfterRelease = -1;
    onSmallStack([&] {
        ZEPDictionary* first = new ZEPDictionary;
        first->set(QStringLiteral("leaf"), qint32(kLength));
        for (int level = 1; level < kLength; ++level) {
            ZEPDictionary* child = new ZEPDictionary(first);
            first->release();
            first = child;
        }
        found = first->getValue(QStringLiteral("leaf"));
        missing = first->getValue(QStringLiteral("missing"));
        leftAfterRelease = first->release();
    });
    EXPECT_TRUE(found == ZEPValue(qint32(kLength)));
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(leftAfterRelease, 0);
}

// The dictionary `levels` levels down from `first` along "k", borrowed.
ZEPDictionary* levelBelow(ZEPDictionary* first, int levels)
{
    ZEPDictionary* level = first;
    for (int i = 0; i < levels; ++i)
        level = level->getValue(QStringLiteral("k")).asDictionary();
    return level;
}

// Down to the readers' bound a chain is written in full, each level's text the encoded
// text of the level below: the writer's direct k-fold escapes agree with encoding each
// level again, 1024 levels down.
TEST_F(DeepStructures, ChainAsDeepAsTheReadersReadIsWrittenInFull)
{
    MessageCapture log;
    ZEPDictionary* first = buildChain(Link::Nested, 1024);
    const QString text = first->marshal();
    EXPECT_EQ(text.count(QStringLiteral("leaf")), 1);
    for (const int level : {0, 1, 700, 1022}) {
        ZEPDictionary* here = levelBelow(first, level);
        EXPECT_EQ(here->marshal(), QLatin1String("k=i") + marshalString(levelBelow(here, 1)->marshal())) << level;
    }
    EXPECT_EQ(levelBelow(first, 1023)->marshal(), QStringLiteral("leaf=d1024"));
    EXPECT_EQ(first->release(), 0);
    EXPECT_TRUE(log.messages().isEmpty());
}

// Deeper than the readers read, a dictionary is written as the null value that reading
// the full text would give there, with one log line: the text of a chain 100,000 deep
// is that of one 1024 deep whose last level holds null.
TEST_F(DeepStructures, ChainDeeperThanTheReadersReadIsWrittenToTheirBound)
{
    MessageCapture log;
    QString deepText;
    QString deepValueText;
    onSmallStack([&] {
        ZEPDictionary* first = buildChain(Link::Nested, 100000);
        deepText = first->marshal();
        deepValueText = ZEPValue(first).marshal();
        EXPECT_EQ(first->release(), 0);
    });
    const QString line
        = QStringLiteral("Error  marshal: dictionaries nested deeper than 1024 levels are written as null");
    EXPECT_EQ(log.messages(), QStringList({line, line}));

    ZEPDictionary* bottom = new LiveDictionary;
    bottom->set(QStringLiteral("k"), ZEPValue());
    ZEPDictionary* first = bottom;
    for (int level = 1; level < 1024; ++level) {
        ZEPDictionary* above = new LiveDictionary;
        above->set(QStringLiteral("k"), first);
        first->release();
        first = above;
    }
    const QString expected = first->marshal();
    EXPECT_EQ(first->release(), 0);
    EXPECT_TRUE(deepText == expected) << deepText.size() << " characters, expected " << expected.size();
    EXPECT_TRUE(deepValueText == QLatin1Char('i') + marshalString(expected));
    EXPECT_LT(deepText.size(), 1100000);
}

} // namespace
