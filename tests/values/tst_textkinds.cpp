// 64-bit integers and dates, which the text form holds as other kinds: getInt64() and
// asInt64() give back every integer that set(key, qint64) stored, set(key, QDateTime)
// and getDateTime() a date and time with its offset, through text and through a file.

#include <LiveObjects.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QVariant>

#include <limits>
#include <ostream>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

// The dictionary read back from its text, and from a file that saveToFile() wrote.
Ref throughText(const ZEPDictionary& dictionary)
{
    // unmarshal() hands its caller a reference, so adopt() takes it over; share() would add a
    // second one that nobody releases.
    return Ref::adopt(ZEPDictionary::unmarshal(dictionary.marshal()));
}

// A failed save gives a null Ref, so callers check the result before they use it.
Ref throughFile(const ZEPDictionary& dictionary)
{
    // The destructor deletes the directory with the file in it, after the return value has been
    // loaded.
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("settings.txt"));
    if (!dictionary.saveToFile(path))
        return Ref();
    // The result converts to Ref as it is, so it isn't wrapped in adopt() as the pointer from
    // unmarshal() is.
    return ZEPDictionary::loadFromFile(path);
}

struct IntegerRow
{
    const char* name;
    qint64 value;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntegerRow. Without it a failure would show the raw bytes of the struct.
void PrintTo(const IntegerRow& row, std::ostream* out)
{
    *out << row.name;
}

class Int64RoundTrip : public testing::TestWithParam<IntegerRow>
{
};

// The value is read from the dictionary that stored it first, so a failure there is told apart
// from one in the text or the file.
TEST_P(Int64RoundTrip, ComesBackExactlyThroughTextAndFile)
{
    const qint64 value = GetParam().value;
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("size"), value);
    EXPECT_EQ(settings->getInt64(QStringLiteral("size")), value);
    // Both round trips finish before the first pass of the loop, and the list keeps both results
    // alive until the loop ends.
    for (const Ref& back : {throughText(*settings), throughFile(*settings)}) {
        // ASSERT leaves the test here: after a failed save `back` is null and the next line would
        // dereference it.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getInt64(QStringLiteral("size")), value);
        // Starts false, so the check below passes only if asInt64() reports success itself.
        bool ok = false;
        EXPECT_EQ(back->getValue(QStringLiteral("size")).asInt64(&ok), value);
        EXPECT_TRUE(ok);
    }
}

// The rows sit on both sides of the 32-bit limits and at the ends of the 64-bit range. A detour
// through double would show: the double nearest to int64Max is 2^63, one too many, and six
// significant digits would turn 5000000001 into 5e+09.
INSTANTIATE_TEST_SUITE_P(Table, Int64RoundTrip,
                         testing::Values(IntegerRow{"zero", 0}, IntegerRow{"minusOne", -1},
                                         IntegerRow{"int32Max", 2147483647},
                                         IntegerRow{"int32MaxPlusOne", 2147483648LL},
                                         IntegerRow{"int32MinMinusOne", -2147483649LL},
                                         IntegerRow{"fiveBillionAndOne", 5000000001LL},
                                         IntegerRow{"int64Max", std::numeric_limits<qint64>::max()},
                                         IntegerRow{"int64Min", std::numeric_limits<qint64>::min()}),
                         rowName);

TEST(AsInt64, EveryKind)
{
    // Only the address is used, as some non-null pointer for the ePointer row.
    ZEPValue nested(static_cast<ZEPDictionary*>(nullptr));
    // Doubles are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. The range they may have is
    // lopsided: -2^63 is the lowest qint64 and converts, while 2^63 is one past the highest and
    // fails. In text, 9223372036854775808 fails for the same reason. Each failing row gives 0,
    // which only `ok` tells from a real zero.
    const struct
    {
        const char* name;
        ZEPValue value;
        qint64 result;
        bool ok;
    } rows[] = {
        {"eNull", ZEPValue(), 0, false},
        {"eBool:true", ZEPValue(true), 1, true},
        {"eLong:-7", ZEPValue(qint32(-7)), -7, true},
        {"eDouble:2.9", ZEPValue(2.9), 2, true},
        {"eDouble:-2.9", ZEPValue(-2.9), -2, true},
        {"eDouble:2^62", ZEPValue(4611686018427387904.0), 4611686018427387904LL, true},
        {"eDouble:-2^63", ZEPValue(-9223372036854775808.0), std::numeric_limits<qint64>::min(), true},
        {"eDouble:2^63", ZEPValue(9223372036854775808.0), 0, false},
        {"eDouble:nan", ZEPValue(std::numeric_limits<double>::quiet_NaN()), 0, false},
        {"eString:digits", ZEPValue(QStringLiteral("-5000000001")), -5000000001LL, true},
        {"eString:blanks", ZEPValue(QStringLiteral(" 12 ")), 12, true},
        {"eString:letters", ZEPValue(QStringLiteral("12abc")), 0, false},
        {"eString:past64Bits", ZEPValue(QStringLiteral("9223372036854775808")), 0, false},
        {"eStringList", ZEPValue(QStringList{QStringLiteral("1")}), 0, false},
        {"ePointer", ZEPValue(static_cast<void*>(&nested)), 0, false},
    };
    for (const auto& row : rows) {
        // Starts as the opposite of what is expected, so a call that leaves `ok` untouched fails
        // in either direction.
        bool ok = !row.ok;
        EXPECT_EQ(row.value.asInt64(&ok), row.result) << row.name;
        EXPECT_EQ(ok, row.ok) << row.name;
        // The flag is optional and leaving it out must not change the result.
        EXPECT_EQ(row.value.asInt64(), row.result) << row.name;
    }
}

class GetInt64 : public LiveObjectsTest
{
};

// What counts is whether the lookup finds an entry, in the child or up its parent chain, and not
// whether the entry holds a number.
TEST_F(GetInt64, DefaultOnlyWhereNothingIsFound)
{
    const Ref parent = Ref::adopt(new LiveDictionary);
    parent->set(QStringLiteral("inherited"), qint64(5000000001LL));
    const Ref child = Ref::adopt(new LiveDictionary(parent.get()));
    // An entry holding null is still found, so below it reads as 0 and the default of 42 is not
    // used.
    child->set(QStringLiteral("null"), ZEPValue());
    EXPECT_EQ(child->getInt64(QStringLiteral("missing"), 42), 42);
    EXPECT_EQ(child->getInt64(QStringLiteral("missing")), 0);
    EXPECT_EQ(child->getInt64(QStringLiteral("inherited"), 42), 5000000001LL);
    EXPECT_EQ(child->getInt64(QStringLiteral("null"), 42), 0);
}

// `readBack` differs from `value` where the text can't carry the value as it is: an offset with
// seconds comes back in UTC, a year past 9999 comes back invalid.
struct DateRow
{
    const char* name;
    QDateTime value;
    const char* text; // nullptr: a null string
    QDateTime readBack;
};

void PrintTo(const DateRow& row, std::ostream* out)
{
    *out << row.name;
}

class DateTimeRoundTrip : public testing::TestWithParam<DateRow>
{
};

TEST_P(DateTimeRoundTrip, StoredAsIsoTextAndReadBackWithItsOffset)
{
    const DateRow& row = GetParam();
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("when"), row.value);
    // Holds for the rows without a text too: a date that can't be written still makes an entry, a
    // string that is null.
    EXPECT_EQ(settings->typeOf(QStringLiteral("when")), eString);
    const QString text = settings->getString(QStringLiteral("when"));
    if (row.text) {
        EXPECT_EQ(text, QString::fromLatin1(row.text));
    } else {
        // isNull() is needed because QString's == takes a null and an empty string as equal.
        EXPECT_TRUE(text.isNull());
    }
    // A copy of `settings` leads the list, so the untouched dictionary passes the same checks as
    // the two round trips.
    for (const Ref& back : {Ref(settings), throughText(*settings), throughFile(*settings)}) {
        ASSERT_TRUE(back);
        const QDateTime read = back->getDateTime(QStringLiteral("when"));
        EXPECT_EQ(read.isValid(), row.readBack.isValid());
        if (row.readBack.isValid()) {
            EXPECT_EQ(read, row.readBack);
            // QDateTime's == compares moments only: 12:34 at +02:00 equals 10:34 in UTC. A lost
            // offset would pass the line above and is caught here.
            EXPECT_EQ(read.offsetFromUtc(), row.readBack.offsetFromUtc());
        }
    }
}

// Shared by the rows and the tests below. The 789 milliseconds make a text cut to whole seconds
// fail.
const QDate kDate(2024, 6, 7);
const QTime kTime(12, 34, 56, 789);

// The offsets are in seconds: -(3 * 3600 + 1800) is -12600, written -03:30. For offsetWithSeconds,
// 12:00:00 less 1:00:17 is 10:59:43 in UTC. The years 1 and 10000 lie at and past the ends of what
// four digits can write.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeRoundTrip,
    testing::Values(
        DateRow{"utc", QDateTime(kDate, kTime, Qt::UTC), "2024-06-07T12:34:56.789Z", QDateTime(kDate, kTime, Qt::UTC)},
        DateRow{"offsetWest", QDateTime(kDate, kTime, Qt::OffsetFromUTC, -(3 * 3600 + 1800)),
                "2024-06-07T12:34:56.789-03:30", QDateTime(kDate, kTime, Qt::OffsetFromUTC, -(3 * 3600 + 1800))},
        DateRow{"offsetEast", QDateTime(kDate, QTime(0, 0), Qt::OffsetFromUTC, 14 * 3600),
                "2024-06-07T00:00:00.000+14:00", QDateTime(kDate, QTime(0, 0), Qt::OffsetFromUTC, 14 * 3600)},
        DateRow{"timeZone", QDateTime(QDate(2024, 1, 7), QTime(1, 2, 3, 4), QTimeZone(-5 * 3600)),
                "2024-01-07T01:02:03.004-05:00", QDateTime(QDate(2024, 1, 7), QTime(1, 2, 3, 4), QTimeZone(-5 * 3600))},
        // ISO 8601 has no seconds in an offset: the same moment, in UTC.
        DateRow{"offsetWithSeconds", QDateTime(kDate, QTime(12, 0), Qt::OffsetFromUTC, 3600 + 17),
                "2024-06-07T10:59:43.000Z", QDateTime(kDate, QTime(10, 59, 43), Qt::UTC)},
        DateRow{"firstYear", QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "0001-01-01T00:00:00.000Z",
                QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
        DateRow{"pastYear9999", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), nullptr, QDateTime()},
        DateRow{"invalid", QDateTime(), nullptr, QDateTime()}),
    rowName);

// The offset depends on the machine's time zone, so the expected values come from `local` itself
// and not from a fixed text.
TEST(DateTime, LocalTimeKeepsItsMomentAndOffset)
{
    const QDateTime local = QDateTime::currentDateTime();
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("when"), local);
    const Ref back = throughFile(*settings);
    ASSERT_TRUE(back);
    const QDateTime read = back->getDateTime(QStringLiteral("when"));
    EXPECT_EQ(read, local);
    EXPECT_EQ(read.offsetFromUtc(), local.offsetFromUtc());
}

// The fallback stands in for a missing key only. The number 3 and the text "tomorrow" are found
// but are no dates, so they read as invalid even with a fallback given; callers still have to test
// isValid().
TEST(DateTime, DefaultOnlyWhereNothingIsFoundAndOtherValuesAreInvalid)
{
    const QDateTime fallback(kDate, kTime, Qt::UTC);
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("number"), qint32(3));
    settings->set(QStringLiteral("text"), QStringLiteral("tomorrow"));
    EXPECT_EQ(settings->getDateTime(QStringLiteral("missing"), fallback), fallback);
    EXPECT_FALSE(settings->getDateTime(QStringLiteral("missing")).isValid());
    EXPECT_FALSE(settings->getDateTime(QStringLiteral("number"), fallback).isValid());
    EXPECT_FALSE(settings->getDateTime(QStringLiteral("text"), fallback).isValid());
}

// The trip is one-way: the date goes in as a QDateTime, but toVariant() gives back a string, as
// the value no longer knows that it was a date.
TEST(DateTime, FromVariantStoresTheText)
{
    const QDateTime when(kDate, kTime, Qt::OffsetFromUTC, 7200);
    bool ok = false;
    const ZEPValue value = ZEPValue::fromVariant(QVariant(when), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value.type(), eString);
    EXPECT_EQ(value.asString(), QStringLiteral("2024-06-07T12:34:56.789+02:00"));
    EXPECT_EQ(value.toVariant(), QVariant(QStringLiteral("2024-06-07T12:34:56.789+02:00")));

    const Ref settings = ZEPDictionary::fromVariantMap({{QStringLiteral("when"), when}}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(settings->getDateTime(QStringLiteral("when")), when);

    // Unlike set() with an invalid date, which stores a null string, the conversion gives a null
    // value and reports failure.
    EXPECT_EQ(ZEPValue::fromVariant(QVariant(QDateTime()), &ok).type(), eNull);
    EXPECT_FALSE(ok);
}

} // namespace
