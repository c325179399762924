// What the overloads of ZEPValue and ZEPDictionary::set take, where a plain overload
// set would take it the wrong way: text of every character width, pointers, integers
// wider than 32 bits, and comparisons with plain values. What they refuse is in
// refused.cpp.

#include <MessageCapture.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVector>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Declared only: a pointer to it is an untyped pointer, as before.
struct Opaque;

// The three ways in, which must agree: the constructor, ZEPValue::set and
// ZEPDictionary::set (read back with getValue).
template <typename Argument>
std::vector<ZEPValue> throughEveryWay(const Argument& argument)
{
    // Starts with a text so that set() has an owned payload to replace, which the constructor path
    // does not cover.
    ZEPValue assigned(QStringLiteral("previous"));
    assigned.set(argument);
    ZEPDictionary dictionary;
    dictionary.set(QStringLiteral("k"), argument);
    // The dictionary ends with this function; the returned values are copies with their own cells
    // or references.
    return {ZEPValue(argument), assigned, dictionary.getValue(QStringLiteral("k"))};
}

void expectText(const std::vector<ZEPValue>& values, const QString& expected, const char* what)
{
    for (const ZEPValue& value : values) {
        EXPECT_EQ(value.type(), eString) << what;
        EXPECT_EQ(value.asString(), expected) << what;
        // Checked separately because a null and an empty QString compare equal, so the comparison
        // above would miss a mix-up.
        EXPECT_EQ(value.asString().isNull(), expected.isNull()) << what;
    }
}

TEST(TextOfEveryWidth, StoredAsTheString)
{
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the "e" would be read as part of \x9f.
    const QString text = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                           "e \xf0\x9f\x98\x80");
    // A literal binds to the template's reference as an array, not as a pointer, so these calls
    // also cover arguments of array type.
    expectText(throughEveryWay("Gr\xc3\xbc\xc3\x9f"
                               "e \xf0\x9f\x98\x80"),
               text, "const char* (UTF-8)");
    // U+1F600 lies outside the 16-bit range: it takes two char16_t units but one char32_t, and
    // wchar_t follows the platform. Each form must end as the same surrogate pair in the QString.
    expectText(throughEveryWay(u"Gr\u00fc\u00dfe \U0001F600"), text, "char16_t literal");
    expectText(throughEveryWay(L"Gr\u00fc\u00dfe \U0001F600"), text, "wchar_t literal");
    expectText(throughEveryWay(U"Gr\u00fc\u00dfe \U0001F600"), text, "char32_t literal");
    expectText(throughEveryWay(text.constData()), text, "QString::constData()");
#if defined(__cpp_char8_t)
    expectText(throughEveryWay(u8"Gr\u00fc\u00dfe \U0001F600"), text, "char8_t literal");
#endif

    // A non-const pointer to text must be taken as text too, not as an untyped address.
    char16_t buffer[] = u"edit";
    char16_t* writable = buffer;
    expectText(throughEveryWay(writable), QStringLiteral("edit"), "char16_t* buffer");
}

TEST(TextOfEveryWidth, NullGivesANullString)
{
    // The pointer's static type chooses the overload, so even null is stored as eString holding a
    // null string, not as eNull.
    expectText(throughEveryWay(static_cast<const char*>(nullptr)), QString(), "const char*");
    expectText(throughEveryWay(static_cast<const char16_t*>(nullptr)), QString(), "const char16_t*");
    expectText(throughEveryWay(static_cast<const wchar_t*>(nullptr)), QString(), "const wchar_t*");
    expectText(throughEveryWay(static_cast<const char32_t*>(nullptr)), QString(), "const char32_t*");
    expectText(throughEveryWay(static_cast<const QChar*>(nullptr)), QString(), "const QChar*");
}

TEST(Pointers, QObjectsVoidAndOtherObjectPointersKeepWorking)
{
    QTimer timer;
    QObject* object = &timer;
    int number = 0;
    void* untyped = &number;
    Opaque* opaque = reinterpret_cast<Opaque*>(&number);

    // QTimer* converts to QObject* as well as to void*; the object form has to win.
    for (const ZEPValue& value : throughEveryWay(&timer)) {
        EXPECT_EQ(value.type(), eObject);
        EXPECT_EQ(static_cast<QObject*>(value), object);
    }
    for (const ZEPValue& value : throughEveryWay(object))
        EXPECT_EQ(value.type(), eObject);
    for (const ZEPValue& value : throughEveryWay(untyped)) {
        EXPECT_EQ(value.type(), ePointer);
        EXPECT_EQ(value.asVoidPointer(), untyped);
    }
    // An int* is stored as the address, neither read as the number behind it nor turned into a
    // bool.
    for (const ZEPValue& value : throughEveryWay(&number)) {
        EXPECT_EQ(value.type(), ePointer);
        EXPECT_EQ(value.asVoidPointer(), untyped);
    }
    // Opaque is incomplete, so the compiler cannot relate it to QObject and the pointer has to go
    // the untyped way.
    for (const ZEPValue& value : throughEveryWay(opaque))
        EXPECT_EQ(value.type(), ePointer);

    ZEPDictionary* nested = new ZEPDictionary;
    for (const ZEPValue& value : throughEveryWay(nested)) {
        EXPECT_EQ(value.type(), eDictionary);
        EXPECT_EQ(value.asDictionary(), nested);
    }
    // The values and the dictionary that held `nested` are gone after the loop. A count of 1, the
    // reference from `new`, shows that each retain was matched by a release; the next line gives
    // up that last one.
    EXPECT_EQ(referenceCount(*nested), 1);
    nested->release();
}

// An integer wider than 32 bits, with what it must be stored as.
struct WideRow
{
    const char* name;
    // Also the expected asLong() result of each eLong row, so an unsigned row of that kind fills
    // in both numbers, as unsignedInt32max does.
    qint64 signedValue;
    quint64 unsignedValue;
    // Selects which of the two numbers is passed in, and with which type.
    bool isUnsigned;
    // eLong when the number fits 32 bits signed, otherwise eString, which keeps all digits.
    eValueType type;
    const char* text;
};

class WideIntegers : public testing::TestWithParam<WideRow>
{
};

std::vector<ZEPValue> storedForRow(const WideRow& row)
{
    // Two separate calls keep the argument's own type, which is what selects the overload; a
    // conditional expression would turn the signed number into quint64.
    if (row.isUnsigned)
        return throughEveryWay(row.unsignedValue);
    return throughEveryWay(row.signedValue);
}

TEST_P(WideIntegers, KeptWhole)
{
    const WideRow& row = GetParam();
    for (const ZEPValue& value : storedForRow(row)) {
        EXPECT_EQ(value.type(), row.type);
        EXPECT_EQ(value.asString(), QString::fromLatin1(row.text));
        // Rows beyond 32 bits are compared as doubles, since asLong() gives 0 for their text. Both
        // sides round alike: int64max becomes 9223372036854775808.0 from the text and from the
        // cast.
        if (row.type == eLong)
            EXPECT_EQ(value.asLong(), row.signedValue);
        else
            EXPECT_EQ(value.asDouble(), row.isUnsigned ? double(row.unsignedValue) : double(row.signedValue));
    }
}

TEST_P(WideIntegers, SavedAndReadBackWithEveryDigit)
{
    const WideRow& row = GetParam();
    ZEPDictionary dictionary;
    if (row.isUnsigned)
        dictionary.set(QStringLiteral("n"), row.unsignedValue);
    else
        dictionary.set(QStringLiteral("n"), row.signedValue);
    // The dictionary read back comes with a reference that belongs to this test, hence the
    // release() at the end.
    ZEPDictionary* back = ZEPDictionary::unmarshal(dictionary.marshal());
    EXPECT_EQ(back->getString(QStringLiteral("n")), QString::fromLatin1(row.text));
    back->release();
}

// The 32-bit limits are paired with their first neighbours outside: 2147483647 stays eLong and
// 2147483648 becomes text, likewise at the negative end. The 64-bit extremes check that no digit
// is lost where a double could not hold them exactly.
INSTANTIATE_TEST_SUITE_P(
    Edges, WideIntegers,
    testing::Values(WideRow{"zero", 0, 0, false, eLong, "0"}, WideRow{"minus1", -1, 0, false, eLong, "-1"},
                    WideRow{"int32max", 2147483647, 0, false, eLong, "2147483647"},
                    WideRow{"int32min", -2147483647LL - 1, 0, false, eLong, "-2147483648"},
                    WideRow{"int32maxPlus1", 2147483648LL, 0, false, eString, "2147483648"},
                    WideRow{"int32minMinus1", -2147483649LL, 0, false, eString, "-2147483649"},
                    WideRow{"int64max", std::numeric_limits<qint64>::max(), 0, false, eString, "9223372036854775807"},
                    WideRow{"int64min", std::numeric_limits<qint64>::min(), 0, false, eString, "-9223372036854775808"},
                    WideRow{"unsignedInt32max", 2147483647, 2147483647u, true, eLong, "2147483647"},
                    WideRow{"unsignedInt32maxPlus1", 0, 2147483648u, true, eString, "2147483648"},
                    WideRow{"uint64max", 0, std::numeric_limits<quint64>::max(), true, eString,
                            "18446744073709551615"}),
    rowName);

TEST(WideIntegers, EveryWideTypeAndTheSizesOfContainers)
{
    const QStringList list{QStringLiteral("a"), QStringLiteral("b")};
    const QVector<int> vector(3);
    const std::vector<int> standard(4);
    ZEPDictionary dictionary;
    // The type of size() depends on the library: int in Qt 5, qsizetype in Qt 6, and an unsigned
    // type for std::vector. All must be accepted without a cast by the caller.
    dictionary.set(QStringLiteral("list"), list.size());
    dictionary.set(QStringLiteral("vector"), vector.size());
    dictionary.set(QStringLiteral("standard"), standard.size());
    dictionary.set(QStringLiteral("qsizetype"), qsizetype(5));
    // long is 32 or 64 bits wide by platform, yet a type distinct from int and long long on each,
    // so it needs to be covered by itself.
    dictionary.set(QStringLiteral("long"), 6L);
    dictionary.set(QStringLiteral("unsigned"), 7u);
    dictionary.set(QStringLiteral("unsignedLong"), 8UL);
    dictionary.set(QStringLiteral("qint64"), qint64(9));
    dictionary.set(QStringLiteral("quint64"), quint64(10));
    dictionary.set(QStringLiteral("short"), short(11));
    // Matched by position with `keys` below; a new entry needs both arrays and the loop bound
    // changed.
    const qint32 expected[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const char* const keys[]
        = {"list", "vector", "standard", "qsizetype", "long", "unsigned", "unsignedLong", "qint64", "quint64", "short"};
    for (int i = 0; i < 10; ++i) {
        const QString key = QString::fromLatin1(keys[i]);
        EXPECT_EQ(dictionary.typeOf(key), eLong) << keys[i];
        EXPECT_EQ(dictionary.getLong(key), expected[i]) << keys[i];
    }
}

TEST(Comparisons, WithPlainValuesCompareKindAndContent)
{
    const ZEPValue three(qint32(3));
    const ZEPValue threeDouble(3.0);
    const ZEPValue threeText(QStringLiteral("3"));
    const ZEPValue on("on");
    const ZEPValue yes(true);
    const ZEPValue list(QStringList{QStringLiteral("a")});
    // Beyond 32 bits, so it is held as eString "3000000000"; the plain qint64 in the table must
    // still compare equal to it.
    const ZEPValue big(qint64(3000000000));
    struct Row
    {
        const char* name;
        bool actual;
        bool expected;
    };
    // The comparisons run while the table is built, and the loop only reports them by name.
    // Several rows swap the operands, because a plain value on the left needs its own way into the
    // comparison. Equal numbers of different kinds are expected to differ, such as eDouble 3.0 and
    // 3.
    const Row rows[] = {
        {"eLong 3 == 3", three == 3, true},
        {"3 == eLong 3", 3 == three, true},
        {"eLong 3 != 4", three != 4, true},
        {"4 != eLong 3", 4 != three, true},
        {"eLong 3 == 3.0", three == 3.0, false},
        {"eDouble 3.0 == 3.0", threeDouble == 3.0, true},
        {"eDouble 3.0 == 3", threeDouble == 3, false},
        {"eString 3 == 3", threeText == 3, false},
        {"eString on == \"on\"", on == "on", true},
        {"\"on\" == eString on", "on" == on, true},
        {"eString on == QString", on == QStringLiteral("on"), true},
        {"eString on == u\"on\"", on == u"on", true},
        {"eString on != \"off\"", on != "off", true},
        {"eBool true == true", yes == true, true},
        {"eBool true == 1", yes == 1, false},
        {"eStringList == QStringList", list == QStringList{QStringLiteral("a")}, true},
        {"qint64 beyond 32 bits", big == qint64(3000000000), true},
        {"size of a list", three == QStringList{{}, {}, {}}.size(), true},
        {"ZEPValue != ZEPValue", three != threeDouble, true},
        {"ZEPValue == ZEPValue", three == ZEPValue(qint32(3)), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

} // namespace
