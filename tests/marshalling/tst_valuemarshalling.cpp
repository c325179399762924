/*
 * Checks the text form that ZEPValue::marshal() writes and ZEPValue::unmarshal() reads: one letter
 * for the kind, then the content with characters such as '.', '+' and space escaped as '!' and two
 * hex digits. The parameterized suite sends the rows of the shared kind table through both
 * directions, with one nested dictionary built afresh for each test. The number tests pin exact
 * texts and exact doubles, first from a table and then over generated values. The reading tests
 * start from hand-written text instead, so they also cover malformed content and unknown kinds.
 * Where log output matters, a MessageCapture is set up before unmarshal() runs.
 */
#include "../values/ValueKindTable.h"

#include <DoubleText.h>
#include <MessageCapture.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

class ValueText : public testing::TestWithParam<ValueKindRow>
{
protected:
    void SetUp() override { nested = makeNestedForKindTable(); }
    // Runs after the test body's locals are destroyed, so a count of 1 shows that the values made
    // from nested gave back whatever references they took. The release() then drops the fixture's
    // own reference, and it runs even if the expectation fails.
    void TearDown() override
    {
        EXPECT_EQ(referenceCount(*nested), 1);
        nested->release();
    }

    ZEPDictionary* nested = nullptr;
};

TEST_P(ValueText, MarshalsToTheKindsText)
{
    const ValueKindRow& row = GetParam();
    // Each row's maker gets nested, whether or not its kind holds a dictionary, so one signature
    // serves the whole table.
    ZEPValue value = row.make(nested);
    EXPECT_EQ(value.marshal(), QString::fromUtf8(row.marshalled));
    EXPECT_EQ(value.type(), row.type) << "marshalling changes nothing";
}

TEST_P(ValueText, ReadsBack)
{
    const ValueKindRow& row = GetParam();
    ZEPValue value = row.make(nested);
    const QString text = value.marshal();
    MessageCapture capture;
    ZEPValue back = ZEPValue::unmarshal(text);
    EXPECT_EQ(back.type(), row.readsBackAs);
    // Kind and equality are separate columns: a row states what kind comes back and,
    // independently, whether the result must compare equal.
    if (row.readsBackEqual) {
        EXPECT_TRUE(back == value);
    }
    if (row.type == eDictionary) {
        // An ASSERT, because the reference count below dereferences this pointer.
        ASSERT_NE(back.asDictionary(), nullptr);
        EXPECT_NE(back.asDictionary(), nested) << "a new dictionary";
        // Marshalling the copy again compares the contents by text, which works even though the
        // two values hold different dictionaries.
        EXPECT_EQ(back.marshal(), text);
        EXPECT_EQ(referenceCount(*back.asDictionary()), 1) << "the value holds the only reference";
    }
    // A kind that survives the round trip must log nothing; one that does not must log exactly one
    // line, ending in the whole text that was refused.
    if (row.readsBackAs == row.type) {
        EXPECT_TRUE(capture.messages().isEmpty()) << capture.messages().join(QLatin1Char('|')).toStdString();
    } else {
        EXPECT_EQ(capture.messages(), QStringList{QStringLiteral("Error  could not unmarshal data value ") + text});
    }
}

// rowName supplies the suffix of each test's name; gtest needs these to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, ValueText, testing::ValuesIn(valueKindRows()), rowName);

TEST(ValueTextNumbers, WrittenAndReadBack)
{
    struct Row
    {
        const char* name;
        ZEPValue value;
        const char* text;
        // A double serves the integer and bool rows too: it holds each 32-bit integer exactly, and
        // false reads as 0.
        double readBack;
    };
    const double third = 1.0 / 3.0;
    const double pi = 3.141592653589793;
    // Six-digit formatting turns to exponent form at 1e6, hence "1e+06" beside "100000"; the '+'
    // is escaped as !2b while '-' stays as it is. 1234567 cut to six digits would be 1.23457e+06
    // and read back as 1234570, so its seven digits are written out.
    const Row rows[] = {
        {"eLong:-7", ZEPValue(qint32(-7)), "d-7", -7},
        {"eLong:2147483647", ZEPValue(qint32(2147483647)), "d2147483647", 2147483647.0},
        {"eLong:-2147483648", ZEPValue(std::numeric_limits<qint32>::min()), "d-2147483648", -2147483648.0},
        {"eBool:false", ZEPValue(false), "cfalse", 0.0},
        // Six significant digits that read back exactly: the text every version wrote.
        {"eDouble:0.5", ZEPValue(0.5), "e0!2e5", 0.5},
        {"eDouble:0.1", ZEPValue(0.1), "e0!2e1", 0.1},
        {"eDouble:1e+06", ZEPValue(1e6), "e1e!2b06", 1e6},
        {"eDouble:100000", ZEPValue(100000.0), "e100000", 100000.0},
        {"eDouble:-0.25", ZEPValue(-0.25), "e-0!2e25", -0.25},
        {"eDouble:1e-07", ZEPValue(1e-7), "e1e-07", 1e-7},
        {"eDouble:1e+21", ZEPValue(1e21), "e1e!2b21", 1e21},
        // Below the normal range several six-digit texts read back: the one written is
        // still the double rounded to six digits.
        {"eDouble:leastSubnormal", ZEPValue(std::numeric_limits<double>::denorm_min()), "e4!2e94066e-324",
         std::numeric_limits<double>::denorm_min()},
        // More digits: the shortest text that reads back, fixed notation unless the
        // exponent form is shorter.
        {"eDouble:third", ZEPValue(third), "e0!2e3333333333333333", third},
        {"eDouble:pi", ZEPValue(pi), "e3!2e141592653589793", pi},
        {"eDouble:5000000123", ZEPValue(5000000123.0), "e5000000123", 5000000123.0},
        {"eDouble:123456789", ZEPValue(123456789.0), "e123456789", 123456789.0},
        {"eDouble:1234567", ZEPValue(1234567.0), "e1234567", 1234567.0},
        {"eDouble:2pow53plus2", ZEPValue(9007199254740994.0), "e9007199254740994", 9007199254740994.0},
        {"eDouble:0.000123456789", ZEPValue(0.000123456789), "e0!2e000123456789", 0.000123456789},
        {"eDouble:1.234567e-10", ZEPValue(1.234567e-10), "e1!2e234567e-10", 1.234567e-10},
        {"eDouble:max", ZEPValue(std::numeric_limits<double>::max()), "e1!2e7976931348623157e!2b308",
         std::numeric_limits<double>::max()},
        {"eDouble:leastNormal", ZEPValue(std::numeric_limits<double>::min()), "e2!2e2250738585072014e-308",
         std::numeric_limits<double>::min()},
        {"eDouble:-0", ZEPValue(-0.0), "e-0", -0.0},
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.marshal(), QString::fromUtf8(row.text));
        // Reads the table's text, not the output of marshal(), so a fault in writing cannot hide
        // or cause one in reading.
        const ZEPValue back = ZEPValue::unmarshal(QString::fromUtf8(row.text));
        EXPECT_EQ(back.type(), row.value.type());
        // Plain == would accept 0.0 for the -0.0 row, so it could not show that the sign survives.
        EXPECT_TRUE(sameDouble(back.asDouble(), row.readBack)) << back.asDouble();
        // The string conversion keeps its six digits.
        if (row.value.type() == eDouble) {
            // asString() is shorter than the marshalled text: a third gives 0.333333 here but
            // sixteen 3s after the point in marshal().
            EXPECT_EQ(row.value.asString(), QString::number(row.readBack, 'g', 6));
        }
    }
}

// Doubles of every shape: random bits (subnormals and the extremes among them),
// decimals with a few digits as people type them, and computed ones.
TEST(ValueTextNumbers, EveryDoubleIsWrittenAsTheReferenceTextAndReadsBackExactly)
{
    // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
    std::mt19937_64 random(20250611u);
    for (int i = 0; i < 60000; ++i) {
        double value = 0.0;
        const std::uint64_t bits = random();
        switch (i % 4) {
        case 0:
            std::memcpy(&value, &bits, sizeof value);
            break;
        // Up to seven digits with the point moved by 0 to 11 places: 1234567 with an exponent of 3
        // gives 1234.567.
        case 1:
            value = double(bits % 10000000) / std::pow(10.0, double(random() % 12));
            break;
        // A 53-bit integer scaled by 2^-1100 to 2^1099, which reaches into the subnormals at one
        // end and overflows to infinity at the other.
        case 2:
            value = std::ldexp(double(bits >> 11), int(random() % 2200) - 1100);
            break;
        // Dividing by 2^53 gives a fraction in [0, 1), spread here over -500 to 500; the
        // arithmetic leaves values that mostly need many digits.
        default:
            value = double(bits >> 11) / 9007199254740992.0 * 1000.0 - 500.0;
            break;
        }
        ZEPValue written(value);
        const QString text = written.marshal();
        // ASSERT stops at the first mismatch instead of reporting up to 60000. The reference text
        // is escaped before comparing, since marshal() escapes the number's '.' and '+'.
        ASSERT_EQ(text, QLatin1Char('e') + marshalString(referenceDoubleText(value))) << value;
        ASSERT_TRUE(sameDouble(ZEPValue::unmarshal(text).asDouble(), value)) << text.toStdString();
    }
}

TEST(ValueTextNumbers, NaNAndInfinityReadBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ZEPValue value(nan);
    EXPECT_EQ(value.marshal(), QStringLiteral("enan"));
    // NaN compares unequal even to itself, so only isnan() can confirm it; the infinity below can
    // use ==.
    EXPECT_TRUE(std::isnan(ZEPValue::unmarshal(value.marshal()).asDouble()));
    ZEPValue infinite(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(infinite.marshal(), QStringLiteral("e-inf"));
    EXPECT_EQ(ZEPValue::unmarshal(infinite.marshal()).asDouble(), -std::numeric_limits<double>::infinity());
}

// Start from texts that do or do not read, one corruption per row: the kind and
// content read, and exactly the lines logged.
TEST(ValueTextReading, NeutralResultsAndMessages)
{
    struct Row
    {
        const char* text;
        eValueType type;
        const char* asString; // nullptr: null
        const char* message;  // nullptr: nothing logged
    };
    // Bad content under a known letter keeps the kind and falls back quietly: only "true" reads as
    // true, and 2147483648, one past the qint32 maximum, reads as 0. An unknown letter gives eNull
    // and a logged line. The "%1" row shows that text resembling a QString::arg() placeholder is
    // logged unchanged. The U+3000 literal is split because its hex escape would otherwise swallow
    // the digits 61.
    const Row rows[] = {
        {"", eNull, nullptr, nullptr},
        {"a", eNull, nullptr, nullptr},
        {"b", eEmpty, nullptr, nullptr},
        {"ctrue", eBool, "true", nullptr},
        {"cTrue", eBool, "false", nullptr},
        {"c", eBool, "false", nullptr},
        {"c1", eBool, "false", nullptr},
        {"d12", eLong, "12", nullptr},
        {"dabc", eLong, "0", nullptr},
        {"d", eLong, "0", nullptr},
        {"d2147483648", eLong, "0", nullptr},
        {"d-2147483649", eLong, "0", nullptr},
        {"d!2012!20", eLong, "12", nullptr},
        {"d\xe3\x80\x80"
         "61",
         eLong, "61", nullptr}, // U+3000, a blank as Qt 5 reads one
        {"e1!2e5", eDouble, "1.5", nullptr},
        {"exyz", eDouble, "0", nullptr},
        {"h", eString, "", nullptr},
        {"hab!21", eString, "ab!", nullptr},
        {"hab!zz", eString, "ab", "Error  Could not decode escape in string: ab!zz (zz)"},
        {"i", eDictionary, "", nullptr},
        {"jabc", eStringList, "abc", nullptr},
        {"j", eStringList, "", nullptr},
        {"f", eNull, nullptr, "Error  could not unmarshal data value f"},
        {"fQObject!20instance", eNull, nullptr, "Error  could not unmarshal data value fQObject!20instance"},
        {"g", eNull, nullptr, "Error  could not unmarshal data value g"},
        {"x1", eNull, nullptr, "Error  could not unmarshal data value x1"},
        {"k", eNull, nullptr, "Error  could not unmarshal data value k"},
        {"C", eNull, nullptr, "Error  could not unmarshal data value C"},
        {"\xc4\xa3x", eNull, nullptr, "Error  could not unmarshal data value \xc4\xa3x"},
        {"%1", eNull, nullptr, "Error  could not unmarshal data value %1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        MessageCapture capture;
        const ZEPValue value = ZEPValue::unmarshal(QString::fromUtf8(row.text));
        EXPECT_EQ(value.type(), row.type);
        if (row.asString) {
            EXPECT_EQ(value.asString(), QString::fromUtf8(row.asString));
        } else {
            // QString's == treats null and empty as equal, so a null result needs isNull() to tell
            // it from "".
            EXPECT_TRUE(value.asString().isNull());
        }
        const QStringList expected = row.message ? QStringList{QString::fromUtf8(row.message)} : QStringList();
        // Comparing whole lists also catches extra lines, and any line at all where none is
        // expected.
        EXPECT_EQ(capture.messages(), expected);
    }
}

TEST(ValueTextReading, StringListBodyIsKeptAsWritten)
{
    // Unescaping once gives "#2:a,b!20c": a count of two, then the items, each still escaped. The
    // second level turns b!20c into "b c", so a comma or space inside an item cannot be taken for
    // a separator.
    const ZEPValue list = ZEPValue::unmarshal(QStringLiteral("j!232!3aa!2cb!2120c"));
    EXPECT_EQ(list.asStringList(), (QStringList{"a", "b c"}));
    const ZEPValue notAList = ZEPValue::unmarshal(QStringLiteral("jplain!20words"));
    EXPECT_EQ(notAList.asString(), QStringLiteral("plain words"));
    // Without the count prefix the whole body becomes a single item.
    EXPECT_EQ(notAList.asStringList(), QStringList{"plain words"});
}

TEST(ValueTextReading, NestedDictionaryIsOwnedByTheValue)
{
    // Each nesting level escapes the one inside it. The outer body unescapes to "deep=is!3dha!20b"
    // with its inner '!' still escaped as !21, the inner dictionary to "s=ha!20b", and the string
    // to "a b".
    ZEPValue value = ZEPValue::unmarshal(QStringLiteral("ideep!3dis!213dha!212120b"));
    ASSERT_EQ(value.type(), eDictionary);
    ZEPDictionary* outer = value.asDictionary();
    // asDictionary() lends its pointer without adding a reference, so outer must not be released
    // here.
    EXPECT_EQ(referenceCount(*outer), 1);
    EXPECT_EQ(outer->getString(QStringLiteral("deep.s")), QStringLiteral("a b"));
    ZEPDictionary* deep = outer->getDictionary(QStringLiteral("deep"));
    ASSERT_NE(deep, nullptr);
    // getDictionary() does add a reference for the caller: the count is 2 until this release(),
    // which returns the 1 that remains.
    EXPECT_EQ(deep->release(), 1) << "held only by the outer dictionary's entry";
}

} // namespace
