/*
 * Checks how a ZEPValue is built, set, copied, assigned, converted and compared, and how it counts
 * references to a dictionary it holds. The parameterized tests run over valueKindRows(): a row's
 * make() builds the value, expectConversions() holds it against the row, and the reference count
 * of the fixture's `nested` shows whether a reference was leaked or dropped. Values that hold
 * `nested` have to be gone before TearDown() expects a count of 1. The plain tests then cover what
 * one row per kind can't: number and text edges, equality, and values that hold the last reference
 * to a dictionary.
 */
#include "ValueKindTable.h"

#include <MessageCapture.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A fresh {"x": 1} dictionary per test for the eDictionary row; the fixture holds
// its first reference and checks that the test left no other behind.
class ValueKinds : public testing::TestWithParam<ValueKindRow>
{
protected:
    // The new dictionary comes with one reference, which belongs to the fixture until TearDown()
    // releases it.
    void SetUp() override { nested = makeNestedForKindTable(); }
    void TearDown() override
    {
        // The count has to be read first: the release below gives up the last reference, and the
        // dictionary with it.
        EXPECT_EQ(referenceCount(*nested), 1) << "a reference was leaked or lost";
        nested->release();
    }

    // Each call builds a separate value. For the eDictionary row each of them holds a reference of
    // its own to `nested`; the other rows leave its count alone.
    ZEPValue make() const { return GetParam().make(nested); }

    // A plain pointer that stands for exactly one reference, so an expected count is 1 plus the
    // number of values holding the dictionary.
    ZEPDictionary* nested = nullptr;
};

TEST_P(ValueKinds, ConstructorGivesKindAndConversions)
{
    const ValueKindRow& row = GetParam();
    {
        const ZEPValue value = make();
        expectConversions(row, value, nested);
        // Two are the fixture's reference and the value's.
        EXPECT_EQ(referenceCount(*nested), row.type == eDictionary ? 2 : 1);
    }
    // Leaving the block destroyed the value, which has to give its reference back.
    EXPECT_EQ(referenceCount(*nested), 1);
}

TEST_P(ValueKinds, SetGivesTheSameAsTheConstructor)
{
    const ValueKindRow& row = GetParam();
    // Start from a value holding a cell of its own, so that set() has to drop it.
    ZEPValue value(QStringLiteral("previous"));
    // Each case repeats by hand the content that the row's make() builds, so a changed row needs
    // the same change here. A row of a kind without a case would keep "previous" and fail below.
    switch (row.type) {
    case eNull:
        value.clear();
        break;
    case eEmpty:
        // set() without arguments makes eEmpty, a kind of its own that doesn't equal the null left
        // by clear().
        value.set();
        break;
    case eBool:
        value.set(true);
        break;
    case eLong:
        value.set(qint32(-7));
        break;
    case eDouble:
        value.set(0.5);
        break;
    case eObject:
        value.set(fakeObject());
        break;
    case ePointer:
        value.set(fakePointer());
        break;
    case eString:
        // More than one row can have the kind eString, so the name picks the overload: a C string
        // for this row, a QString for the others. Renaming the row changes which branch runs.
        if (std::string(row.name) == "eString_literal")
            value.set("text");
        else
            value.set(QStringLiteral("a b"));
        break;
    case eDictionary:
        value.set(nested);
        break;
    case eStringList:
        value.set(QStringList{QStringLiteral("a"), QStringLiteral("b c")});
        break;
    }
    expectConversions(row, value, nested);
    // The comparison also covers the kind, since values of different kinds are unequal.
    EXPECT_TRUE(value == make());
}

TEST_P(ValueKinds, CopiesEqualTheSourceAndHoldTheirOwnReference)
{
    const ValueKindRow& row = GetParam();
    const ZEPValue source = make();
    {
        const ZEPValue copy(source);
        expectConversions(row, copy, nested);
        EXPECT_TRUE(copy == source);
        // Starts as a number, so the assignment has to change the kind as well as the content.
        ZEPValue assigned(qint32(5));
        assigned = source;
        expectConversions(row, assigned, nested);
        EXPECT_TRUE(assigned == source);
        // For the dictionary row the four are the fixture, `source`, `copy` and `assigned`.
        EXPECT_EQ(referenceCount(*nested), row.type == eDictionary ? 4 : 1);
    }
    // `copy` and `assigned` are gone and only their own references went with them; `source` still
    // holds its one.
    EXPECT_EQ(referenceCount(*nested), row.type == eDictionary ? 2 : 1);
}

TEST_P(ValueKinds, SelfAssignmentKeepsTheValue)
{
    const ValueKindRow& row = GetParam();
    ZEPValue value = make();
    // Assigning through a reference keeps compilers from warning about a plain `value = value`.
    ZEPValue& alias = value;
    value = alias;
    expectConversions(row, value, nested);
    EXPECT_EQ(referenceCount(*nested), row.type == eDictionary ? 2 : 1);
}

// Runs over every pair of rows, a row with itself included, since dropping the old content and
// taking the new depend on both kinds.
TEST_P(ValueKinds, AssignmentAcrossEveryOtherKindReleasesTheOld)
{
    const ValueKindRow& row = GetParam();
    for (const ValueKindRow& other : valueKindRows()) {
        SCOPED_TRACE(std::string(other.name) + " assigned over " + row.name);
        ZEPValue value = make();
        // The temporary dies at the end of this statement, so it no longer counts when the next
        // lines look.
        value = other.make(nested);
        expectConversions(other, value, nested);
        // With a dictionary on both sides the count stays at 2, the old reference being dropped as
        // the new one is taken. With a dictionary only on the left it falls back to 1.
        EXPECT_EQ(referenceCount(*nested), other.type == eDictionary ? 2 : 1);
        value.clear();
        EXPECT_TRUE(value.isNull());
        EXPECT_EQ(referenceCount(*nested), 1);
    }
}

TEST_P(ValueKinds, ClearMakesNull)
{
    ZEPValue value = make();
    value.clear();
    // Relies on the order of the table: its first row has to be the eNull one.
    expectConversions(valueKindRows().front(), value, nested);
    EXPECT_EQ(referenceCount(*nested), 1);
}

// A row added to the table runs through each test of the fixture, SetGivesTheSameAsTheConstructor
// with its hand-written switch included.
INSTANTIATE_TEST_SUITE_P(AllKinds, ValueKinds, testing::ValuesIn(valueKindRows()), rowName);

// ---- 32-bit edges ------------------------------------------------------------

struct LongEdge
{
    // Only a label for SCOPED_TRACE, so blanks and signs are fine here.
    const char* name;
    ZEPValue value;
    qint32 expected;
};

// Text and doubles fail differently. Text that is no whole decimal number, or is out of range,
// gives 0, so "2147483648" and "1.5" both do. A double that doesn't fit, NaN and the infinities
// included, gives the lowest qint32, which can't be told from a real -2147483648.
TEST(ValueLongConversion, ThirtyTwoBitEdges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qint32 lowest = std::numeric_limits<qint32>::min();
    // A double is cut towards zero before its range matters: 2147483647.9 becomes 2147483647 and
    // fits, and -2147483648.9 becomes -2147483648 and fits too. 2147483648.0 is the first that
    // doesn't.
    const LongEdge edges[] = {
        {"eLong:2147483647", ZEPValue(qint32(2147483647)), 2147483647},
        {"eLong:-2147483648", ZEPValue(lowest), lowest},
        {"eString:2147483647", ZEPValue("2147483647"), 2147483647},
        {"eString:2147483648", ZEPValue("2147483648"), 0},
        {"eString:-2147483648", ZEPValue("-2147483648"), lowest},
        {"eString:-2147483649", ZEPValue("-2147483649"), 0},
        {"eString:+12", ZEPValue("+12"), 12},
        {"eString:-12", ZEPValue("-12"), -12},
        {"eString: 12 (blanks)", ZEPValue(" 12 "), 12},
        // Any white space at the ends, on Qt 6 as on Qt 5.
        {"eString:U+3000 12 U+2028", ZEPValue(QChar(0x3000) + QString("12") + QChar(0x2028)), 12},
        {"eString:12abc", ZEPValue("12abc"), 0},
        {"eString:1e3", ZEPValue("1e3"), 0},
        {"eString:0x10", ZEPValue("0x10"), 0},
        {"eString:1.5", ZEPValue("1.5"), 0},
        {"eString:empty", ZEPValue(""), 0},
        {"eString:null", ZEPValue(static_cast<const char*>(nullptr)), 0},
        {"eDouble:2147483647", ZEPValue(2147483647.0), 2147483647},
        {"eDouble:2147483647.9", ZEPValue(2147483647.9), 2147483647},
        {"eDouble:2147483648", ZEPValue(2147483648.0), lowest},
        {"eDouble:-2147483648", ZEPValue(-2147483648.0), lowest},
        {"eDouble:-2147483648.9", ZEPValue(-2147483648.9), lowest},
        {"eDouble:-2147483649", ZEPValue(-2147483649.0), lowest},
        {"eDouble:-2147483647.9", ZEPValue(-2147483647.9), -2147483647},
        {"eDouble:2.9", ZEPValue(2.9), 2},
        {"eDouble:-2.9", ZEPValue(-2.9), -2},
        {"eDouble:-0.0", ZEPValue(-0.0), 0},
        {"eDouble:1e10", ZEPValue(1e10), lowest},
        {"eDouble:-1e10", ZEPValue(-1e10), lowest},
        {"eDouble:NaN", ZEPValue(nan), lowest},
        {"eDouble:inf", ZEPValue(inf), lowest},
        {"eDouble:-inf", ZEPValue(-inf), lowest},
        {"eBool:true", ZEPValue(true), 1},
        {"eBool:false", ZEPValue(false), 0},
    };
    for (const LongEdge& edge : edges) {
        SCOPED_TRACE(edge.name);
        EXPECT_EQ(edge.value.asLong(), edge.expected);
        // The cast has to agree with asLong() in each row, the ones that don't fit included.
        EXPECT_EQ(qint32(edge.value), edge.expected);
    }
}

struct ValueCase
{
    const char* name;
    ZEPValue value;
    bool toBool;
    double toDouble;
    const char* toString; // nullptr: null
};

// Conversions beyond the one representative per kind of the kind table.
TEST(ValueConversion, BoolDoubleAndStringByContent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A string is true unless it is null, so "false" and the empty string are both true. As text a
    // double keeps six significant digits: 123456789 becomes 1.23457e+08 and can't be read back
    // exactly. Text too large for a double gives 0 and not infinity. An object's address is
    // hexadecimal, padded with blanks to 16 columns.
    const ValueCase cases[] = {
        {"eDouble:NaN", ZEPValue(nan), true, nan, "nan"},
        {"eDouble:-0.0", ZEPValue(-0.0), false, -0.0, "0"},
        {"eDouble:1e6", ZEPValue(1000000.0), true, 1e6, "1e+06"},
        {"eDouble:123456789", ZEPValue(123456789.0), true, 123456789.0, "1.23457e+08"},
        {"eDouble:0.1", ZEPValue(0.1), true, 0.1, "0.1"},
        {"eLong:0", ZEPValue(qint32(0)), false, 0.0, "0"},
        {"eLong:-2147483648", ZEPValue(std::numeric_limits<qint32>::min()), true, -2147483648.0, "-2147483648"},
        {"eBool:false", ZEPValue(false), false, 0.0, "false"},
        {"eString:12", ZEPValue("12"), true, 12.0, "12"},
        {"eString:12abc", ZEPValue("12abc"), true, 0.0, "12abc"},
        {"eString: 1.5 (blanks)", ZEPValue(" 1.5 "), true, 1.5, " 1.5 "},
        {"eString:1e400 (overflow)", ZEPValue("1e400"), true, 0.0, "1e400"},
        {"eString:false", ZEPValue("false"), true, 0.0, "false"},
        {"eString:empty", ZEPValue(QString(QLatin1String(""))), true, 0.0, ""},
        {"eString:null", ZEPValue(QString()), false, 0.0, nullptr},
        {"eString:null C string", ZEPValue(static_cast<const char*>(nullptr)), false, 0.0, nullptr},
        {"eString:UTF-8", ZEPValue("Caf\xc3\xa9"), true, 0.0, "Caf\xc3\xa9"},
        {"eStringList:empty", ZEPValue(QStringList()), true, 0.0, "#0:"},
        {"eObject:null", ZEPValue(static_cast<QObject*>(nullptr)), false, 0.0, "QObject instance at                0"},
        {"eObject:high address", ZEPValue(reinterpret_cast<QObject*>(quintptr(0x7ffe12345678abcdULL))), true, 0.0,
         "QObject instance at 7ffe12345678abcd"},
        {"ePointer:null", ZEPValue(static_cast<void*>(nullptr)), false, 0.0, nullptr},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.asBool(), c.toBool);
        // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(c.toDouble))
            EXPECT_TRUE(std::isnan(c.value.asDouble()));
        else
            EXPECT_EQ(c.value.asDouble(), c.toDouble);
        const QString text = c.value.asString();
        // A null expectation needs isNull(), as comparing with an empty string would accept both.
        if (c.toString)
            EXPECT_EQ(text, QString::fromUtf8(c.toString));
        else
            EXPECT_TRUE(text.isNull());
    }
}

TEST(ValueConversion, StringListOfStringsKeepsEmptyAndNullItems)
{
    // A string becomes a list of one item even when it is null; only an empty list gives an empty
    // list.
    EXPECT_EQ(ZEPValue(QString()).asStringList(), QStringList{QString()});
    EXPECT_EQ(ZEPValue(QString()).asStringList().size(), 1);
    EXPECT_EQ(ZEPValue("").asStringList(), QStringList{QString()});
    EXPECT_EQ(ZEPValue(QStringList()).asStringList(), QStringList());
    // The comma and the equals sign separate entries in the text form, and here they have to
    // survive as plain content of an item.
    const QStringList three{QStringLiteral("a"), QString(QLatin1String("")), QStringLiteral("b,c=d")};
    EXPECT_EQ(ZEPValue(three).asStringList(), three);
    EXPECT_EQ(ZEPValue(three).asString(), marshalStringList(three));
}

// The argument's type decides the kind: a null C string stays a string with null text, while a
// null dictionary pointer makes the value null.
TEST(ValueConversion, NullCStringIsAStringNotNull)
{
    const ZEPValue value(static_cast<const char*>(nullptr));
    EXPECT_EQ(value.type(), eString);
    EXPECT_FALSE(value.isNull());
    EXPECT_TRUE(value.asString().isNull());
}

// ---- equality ----------------------------------------------------------------

TEST(ValueEquality, SameKindAndContentOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both stay empty, so they have the same content and differ only in address.
    ZEPDictionary* first = new ZEPDictionary();
    ZEPDictionary* twin = new ZEPDictionary();
    ZEPValue empty;
    // A default-constructed value is eNull; set() without arguments turns it into eEmpty.
    empty.set();
    struct Pair
    {
        const char* name;
        ZEPValue left;
        ZEPValue right;
        bool equal;
    };
    // The kind has to match first, so 1 and 1.0 differ. Doubles then follow ==, which makes 0.0
    // equal -0.0 and NaN unequal to itself. Dictionaries, objects and pointers compare by address,
    // so two empty dictionaries are unequal.
    const Pair pairs[] = {
        {"eNull == eNull", ZEPValue(), ZEPValue(), true},
        {"eEmpty == eEmpty", empty, empty, true},
        {"eNull != eEmpty", ZEPValue(), empty, false},
        {"eLong 1 != eDouble 1.0", ZEPValue(qint32(1)), ZEPValue(1.0), false},
        {"eBool true != eLong 1", ZEPValue(true), ZEPValue(qint32(1)), false},
        {"eDouble 1.5 == 1.5", ZEPValue(1.5), ZEPValue(1.5), true},
        {"eDouble 0.0 == -0.0", ZEPValue(0.0), ZEPValue(-0.0), true},
        {"eDouble NaN != NaN", ZEPValue(nan), ZEPValue(nan), false},
        {"eString case-sensitive", ZEPValue("a"), ZEPValue("A"), false},
        {"eString same text", ZEPValue("a"), ZEPValue(QStringLiteral("a")), true},
        {"eString \"1\" != eLong 1", ZEPValue("1"), ZEPValue(qint32(1)), false},
        {"eString != eStringList of its text", ZEPValue("#1:a"), ZEPValue(QStringList{QStringLiteral("a")}), false},
        {"eStringList same items", ZEPValue(QStringList{QStringLiteral("a")}),
         ZEPValue(QStringList{QStringLiteral("a")}), true},
        {"eDictionary same pointer", ZEPValue(first), ZEPValue(first), true},
        {"eDictionary same content, other dictionary", ZEPValue(first), ZEPValue(twin), false},
        {"eObject by address", ZEPValue(fakeObject()), ZEPValue(fakeObject()), true},
        {"eObject != ePointer at one address", ZEPValue(fakeObject()), ZEPValue(static_cast<void*>(fakeObject())),
         false},
        {"ePointer other address", ZEPValue(fakePointer()), ZEPValue(static_cast<void*>(nullptr)), false},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        EXPECT_EQ(pair.left == pair.right, pair.equal);
        // Swapping the sides must not change the answer.
        EXPECT_EQ(pair.right == pair.left, pair.equal);
    }
    // The pairs still hold references of their own here, so these calls give up only the makers'
    // and the dictionaries last until the table is destroyed.
    first->release();
    twin->release();
}

// ---- dictionaries held by values -----------------------------------------------

TEST(ValueDictionary, NullDictionaryGivesNull)
{
    // The variable's type selects the dictionary overloads among those that take pointers.
    ZEPDictionary* none = nullptr;
    EXPECT_TRUE(ZEPValue(none).isNull());

    ZEPDictionary* held = new ZEPDictionary();
    ZEPValue value(held);
    value.set(none);
    EXPECT_TRUE(value.isNull());
    // Setting null has to release what the value held, which leaves the maker's reference alone.
    EXPECT_EQ(referenceCount(*held), 1);

    value.set(held);
    // Assigning the null pointer has to do the same as passing it to set().
    value = none;
    EXPECT_TRUE(value.isNull());
    EXPECT_EQ(referenceCount(*held), 1);
    EXPECT_TRUE(value.asString().isNull());
    held->release();
}

TEST(ValueDictionary, CopiesShareOneDictionary)
{
    ZEPDictionary* held = new ZEPDictionary();
    ZEPValue value(held);
    EXPECT_EQ(referenceCount(*held), 2);
    {
        const ZEPValue copy(value);
        EXPECT_EQ(referenceCount(*held), 3);
        // A const value still hands out a dictionary that can be changed, and the change shows
        // through `value`, as both hold the same one.
        copy.asDictionary()->set(QStringLiteral("seen"), qint32(4));
        EXPECT_EQ(value.asDictionary()->getLong(QStringLiteral("seen")), 4);
    }
    EXPECT_EQ(referenceCount(*held), 2);
    held->release();
    // The maker's reference is gone, so the text is read through the value's own, the last one
    // left.
    EXPECT_EQ(value.asString(), QStringLiteral("seen=d4"));
}

TEST(ValueDictionary, SettingTheHeldDictionaryAgainKeepsItsCount)
{
    ZEPDictionary* held = new ZEPDictionary();
    ZEPValue value(held);
    held->release();
    // The value now holds the only reference: releasing before retaining would free it.
    value.set(value.asDictionary());
    ASSERT_EQ(value.type(), eDictionary);
    // Still 1: setting the same dictionary again neither lost a reference nor left an extra one.
    EXPECT_EQ(referenceCount(*value.asDictionary()), 1);

    ZEPValue other(value.asDictionary());
    value = other;
    // One each for `value` and `other`. Both held this dictionary before the assignment, so the
    // count ends where it was.
    EXPECT_EQ(referenceCount(*value.asDictionary()), 2);
    EXPECT_TRUE(value == other);
}

TEST(ValueDictionary, AssignmentFromAValueInsideTheHeldDictionary)
{
    // `value` holds the only reference to `outer`, and the source lives inside it:
    // the source must be read before `outer` goes.
    ZEPDictionary* outer = new ZEPDictionary();
    ZEPDictionary* inner = new ZEPDictionary();
    inner->set(QStringLiteral("k"), "kept");
    outer->set(QStringLiteral("inner"), inner);
    // From here on only the entry in `outer` keeps `inner` alive.
    inner->release();
    ZEPValue value(outer);
    outer->release();

    const ZEPValue innerValue = value.asDictionary()->getValue(QStringLiteral("inner"));
    // This drops the last reference to `outer`, and its entry for `inner` goes with it.
    value = innerValue;
    ASSERT_EQ(value.type(), eDictionary);
    EXPECT_EQ(value.asDictionary()->getString(QStringLiteral("k")), QStringLiteral("kept"));
    // The two are `value` and `innerValue`; a third would mean that `outer` was still alive.
    EXPECT_EQ(referenceCount(*value.asDictionary()), 2);
}

TEST(ValueDictionary, ListFormIsValueTableAndStringFormIsTheText)
{
    ZEPDictionary* held = new ZEPDictionary();
    held->set(QStringLiteral("b"), "x y");
    held->set(QStringLiteral("a"), true);
    const ZEPValue value(held);
    held->release();
    // The list form is one fixed item and names none of the entries.
    EXPECT_EQ(value.asStringList(), QStringList{QStringLiteral("Value Table")});
    // The entries come in the order of their keys although "b" was set first, and the blank in its
    // text is written as !20.
    EXPECT_EQ(value.asString(), QStringLiteral("a=ctrue,b=hx!20y"));
    EXPECT_TRUE(value.asBool());
    EXPECT_EQ(value.asLong(), 0);
}

} // namespace
