// Deep nesting: a chain of dictionaries, each holding the next under "k", down to a
// depth of 1,000, marshals, reads back with the innermost values intact, re-marshals
// to the same text, and frees every level once the outermost reference goes.

#include "LiveObjects.h"
#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPDictionary.h>

#include <gtest/gtest.h>

namespace {

// "k.k. ... .k.<last>" with `depth` steps "k".
QString pathTo(int depth, const QString& last)
{
    QString path;
    for (int i = 0; i < depth; ++i)
        path += QStringLiteral("k.");
    return path + last;
}

// The dictionary `depth` levels below `outer`, with a reference for the caller;
// null when the chain ends early.
ZEPDictionary* descend(ZEPDictionary* outer, int depth)
{
    outer->retain();
    ZEPDictionary* current = outer;
    for (int i = 0; i < depth && current; ++i) {
        ZEPDictionary* next = current->getDictionary(QStringLiteral("k"));
        current->release();
        current = next;
    }
    return current;
}

class StressNesting : public LiveObjectsTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(StressNesting, ChainMarshalsAndReadsBack)
{
    const int depth = GetParam();
    MessageCapture log;

    auto* outer = new LiveDictionary;
    ZEPDictionary* current = outer;
    for (int i = 0; i < depth; ++i) {
        auto* next = new LiveDictionary;
        current->set(QStringLiteral("k"), static_cast<ZEPDictionary*>(next));
        next->release(); // the value in `current` holds it now
        current = next;
    }
    current->set(QStringLiteral("leaf"), QStringLiteral("deepest, with = and !"));
    current->set(QStringLiteral("n"), qint32(-1000));
    EXPECT_EQ(liveObjectCount().load(), depth + 1);

    const QString text = outer->marshal();
    ZEPDictionary* read = ZEPDictionary::unmarshal(text);
    ASSERT_NE(read, nullptr);

    ZEPDictionary* innermost = descend(read, depth);
    ASSERT_NE(innermost, nullptr);
    EXPECT_EQ(innermost->keys(), (QStringList{QStringLiteral("leaf"), QStringLiteral("n")}));
    EXPECT_EQ(innermost->getString(QStringLiteral("leaf")), QStringLiteral("deepest, with = and !"));
    EXPECT_EQ(innermost->getLong(QStringLiteral("n")), -1000);
    // The same values through one key path of depth + 1 steps, on both sides.
    for (ZEPDictionary* side : {static_cast<ZEPDictionary*>(outer), read}) {
        EXPECT_EQ(side->getString(pathTo(depth, QStringLiteral("leaf"))), QStringLiteral("deepest, with = and !"));
        EXPECT_EQ(side->getLong(pathTo(depth, QStringLiteral("n"))), -1000);
    }
    EXPECT_EQ(read->marshal(), text);

    // Releasing the read-back chain leaves only the caller's reference on its innermost
    // dictionary: every level gave its reference back.
    EXPECT_EQ(referenceCount(*innermost), 2);
    EXPECT_EQ(read->release(), 0);
    EXPECT_EQ(referenceCount(*innermost), 1);
    innermost->release();

    EXPECT_EQ(outer->release(), 0);
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Depths, StressNesting, ::testing::Values(1, 2, 50, 1000), rowName);

} // namespace
