// The getters with a caller's default, count() and isEmpty(), and iteration over the
// own entries.

#include <LiveObjects.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

// A child over a parent, with an own value of every kind that ends a search (eNull and
// eEmpty included), inherited entries, a shadowed one, paths and a whole dotted key.
class Defaults : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        parent = Ref::adopt(new LiveDictionary);
        parent->set(QStringLiteral("inherited"), qint32(5));
        parent->set(QStringLiteral("shadow"), QStringLiteral("parent"));
        Ref nested = Ref::adopt(new LiveDictionary);
        nested->set(QStringLiteral("deep"), 7.5);
        parent->set(QStringLiteral("nested"), nested.get());

        child = Ref::adopt(new LiveDictionary(parent.get()));
        child->set(QStringLiteral("own"), qint32(3));
        child->set(QStringLiteral("null"), ZEPValue());
        child->set(QStringLiteral("empty"));
        child->set(QStringLiteral("text"), QStringLiteral("12"));
        child->set(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        child->set(QStringLiteral("shadow"), QStringLiteral("child"));
        child->set(QStringLiteral("yes"), true);
        // No "dotted" anywhere: stored under the whole key, which the getters walk as a
        // path and do not find.
        child->set(QStringLiteral("dotted.key"), qint32(1));
    }
    void TearDown() override
    {
        child.reset();
        parent.reset();
        LiveObjectsTest::TearDown();
    }

    const QStringList keys = {QStringLiteral("own"),
                              QStringLiteral("null"),
                              QStringLiteral("empty"),
                              QStringLiteral("text"),
                              QStringLiteral("list"),
                              QStringLiteral("shadow"),
                              QStringLiteral("yes"),
                              QStringLiteral("inherited"),
                              QStringLiteral("nested.deep"),
                              QStringLiteral("nested.missing"),
                              QStringLiteral("nested"),
                              QStringLiteral("own.x"),
                              QStringLiteral("dotted.key"),
                              QStringLiteral("missing"),
                              QString()};

    Ref parent;
    Ref child;
};

// For every key: the default where the one-argument form finds nothing, and exactly the
// one-argument form's answer everywhere else.
TEST_F(Defaults, AnsweredExactlyWhereNothingIsFound)
{
    const QString defaultText = QStringLiteral("fallback");
    const QStringList defaultList{QStringLiteral("fallback")};
    for (const QString& key : keys) {
        const bool found = child->exists(key);
        const std::string name = key.toStdString();
        EXPECT_EQ(child->getBool(key, true), found ? child->getBool(key) : true) << name;
        EXPECT_EQ(child->getLong(key, -99), found ? child->getLong(key) : -99) << name;
        EXPECT_EQ(child->getDouble(key, -9.5), found ? child->getDouble(key) : -9.5) << name;
        EXPECT_EQ(child->getString(key, defaultText), found ? child->getString(key) : defaultText) << name;
        EXPECT_EQ(child->getStringList(key, defaultList), found ? child->getStringList(key) : defaultList) << name;
    }
}

TEST_F(Defaults, FoundValuesAreConvertedNotDefaulted)
{
    // eNull and eEmpty end the search: converted (false, 0), not the default.
    EXPECT_EQ(child->getLong(QStringLiteral("null"), -99), 0);
    EXPECT_FALSE(child->getBool(QStringLiteral("empty"), true));
    EXPECT_TRUE(child->getString(QStringLiteral("empty"), QStringLiteral("x")).isNull());
    // A string that does not parse still converts (to 0).
    EXPECT_EQ(child->getLong(QStringLiteral("list"), -99), 0);
    EXPECT_EQ(child->getLong(QStringLiteral("text"), -99), 12);
    EXPECT_EQ(child->getLong(QStringLiteral("inherited"), -99), 5);
    EXPECT_EQ(child->getDouble(QStringLiteral("nested.deep"), -1.0), 7.5);
    EXPECT_EQ(child->getString(QStringLiteral("shadow"), QString()), QStringLiteral("child"));
    // Not found: the default.
    EXPECT_EQ(child->getLong(QStringLiteral("missing"), -99), -99);
    EXPECT_EQ(child->getLong(QStringLiteral("dotted.key"), -99), -99);
    EXPECT_EQ(child->getStringList(QStringLiteral("nested.missing"), {QStringLiteral("d")}),
              QStringList{QStringLiteral("d")});
}

TEST_F(Defaults, CountAndIsEmptyAreTheOwnEntries)
{
    EXPECT_EQ(child->count(), 8);
    EXPECT_FALSE(child->isEmpty());
    EXPECT_EQ(parent->count(), 3);
    const Ref empty = Ref::adopt(new LiveDictionary(parent.get()));
    EXPECT_EQ(empty->count(), 0);
    EXPECT_TRUE(empty->isEmpty());
    child->clear();
    EXPECT_TRUE(child->isEmpty());
}

TEST_F(Defaults, IterationGivesTheOwnEntriesInKeyOrder)
{
    QStringList seenKeys;
    std::vector<eValueType> seenTypes;
    for (const auto& [key, value] : *child) {
        seenKeys << key;
        seenTypes.push_back(value.type());
    }
    EXPECT_EQ(seenKeys, child->keys());
    EXPECT_EQ(seenTypes, (std::vector<eValueType>{eLong, eEmpty, eStringList, eNull, eLong, eString, eString, eBool}));

    // The entry refers to the stored value, not to a copy.
    const ZEPDictionary::Entry first = *child->begin();
    EXPECT_EQ(&first.value, &(*child->begin()).value);
    qint32 sum = 0;
    for (auto it = parent->begin(); it != parent->end(); it++)
        sum += (*it).value.asLong();
    EXPECT_EQ(sum, 5);

    const Ref empty = Ref::adopt(new LiveDictionary(parent.get()));
    EXPECT_TRUE(empty->begin() == empty->end());
}

} // namespace
