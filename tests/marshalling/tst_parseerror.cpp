// The reporting readers on damaged texts: one row per damage, at the top level and
// nested, with the kind, offset and item path of the first problem, and the check
// that the result and the log lines are exactly those of the plain form.

#include <MessageCapture.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Kind = ZEPParseError::Kind;

// Selects the entry point that read() calls. The choice also changes where offsets and paths
// start: the bad value x1 read as a lone Value is a problem at offset 0 with no path, while as the
// last item of a=d1,x=x1 it is at offset 7 under the key x.
enum class Reader { Dictionary, Value, String, List };

// A row holds no expected result or log lines. The test takes those from the plain form at run
// time, so a new row needs the damage and its report, nothing else.
struct DamagedText
{
    const char* name;
    Reader reader;
    QString text;
    // The kind of the first problem in the text. a=hab!zz,b=d4x,,c=x has further damage after the
    // escape, yet its row expects BadEscape.
    Kind kind;
    // Zero-based index into text, or -1 when there is no problem. A bad escape is placed at its
    // exclamation mark, a bad number at the value's tag letter: n=d2147483648 gives 2. Nested
    // problems count in the outermost text: in a=ix!3dha!2100b the zero byte is at 9, although it
    // is at 4 in the inner text x=ha!00b.
    qsizetype offset;
    // Keys from the outermost item inwards. A piece that is not an item, or is empty, has no key
    // to add, so the path stops at the dictionary around it: a=ix!3dd1!2cy gives just a. It is
    // empty for String and List rows.
    QStringList path;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamagedText. Without it a failing row would be printed as raw bytes.
void PrintTo(const DamagedText& row, std::ostream* os)
{
    *os << row.name;
}

// What a read gives, as text, and the lines it logged.
struct Outcome
{
    // Text for all four readers, so that one comparison serves their different return types.
    QString result;
    QStringList lines;
};

// The type number goes in front of the encoded text, so two values that encode alike but differ in
// type still compare as different.
QString describe(const ZEPValue& value)
{
    // marshal() is called on this local copy, not on the const parameter.
    ZEPValue copy = value;
    return QString::number(int(value.type())) + QLatin1Char(':') + copy.marshal();
}

// Covers three ways of calling a reader. With reporting false the one-argument form runs and error
// is ignored; with reporting true error is passed on as it is, null included, which lets the test
// compare the null case with the plain one.
Outcome read(Reader reader, const QString& text, ZEPParseError* error, bool reporting)
{
    // Has to exist before the reader runs, or its lines would be missed. Being local, it gives
    // each call its own lines, so those of one read are not mixed into the next.
    MessageCapture log;
    Outcome outcome;
    switch (reader) {
    case Reader::Dictionary: {
        // The pointer is used unchecked, so a dictionary is expected even for text such as plain
        // words that holds no item.
        ZEPDictionary* dictionary = reporting ? ZEPDictionary::unmarshal(text, error) : ZEPDictionary::unmarshal(text);
        outcome.result = dictionary->marshal();
        // Comes after marshal() because it gives up this function's reference. Zero shows that the
        // reader left no other reference behind. An ASSERT macro would not compile here, as it
        // needs a function returning void.
        EXPECT_EQ(dictionary->release(), 0);
        break;
    }
    case Reader::Value:
        outcome.result = describe(reporting ? ZEPValue::unmarshal(text, error) : ZEPValue::unmarshal(text));
        break;
    case Reader::String:
        outcome.result = reporting ? unmarshalString(text, error) : unmarshalString(text);
        break;
    case Reader::List:
        // The quotes in the separator keep item boundaries visible: joined by a bare blank, the
        // lists (a, b c) and (a b, c) would both read a b c.
        outcome.result
            = (reporting ? unmarshalStringList(text, error) : unmarshalStringList(text)).join(QStringLiteral("\" \""));
        break;
    }
    // Taken after the switch, so lines logged while the result is encoded or released are compared
    // as well.
    outcome.lines = log.take();
    return outcome;
}

// Has no capture of its own, because a test reads its text three times and read() captures each
// time separately.
class DamagedTexts : public ::testing::TestWithParam<DamagedText>
{
};

// The plain read comes first and is the yardstick for the other two. The checks are EXPECTs, so
// one run shows every mismatch of a row.
TEST_P(DamagedTexts, FirstProblemAndThePlainResult)
{
    const DamagedText& row = GetParam();
    const Outcome plain = read(row.reader, row.text, nullptr, false);

    ZEPParseError error;
    // No row expects TooDeep, so a reader that left the kind untouched would fail on every row.
    error.kind = ZEPParseError::TooDeep; // overwritten, also by NoError
    // Rows with an empty path fail if the reader adds to the old path or leaves it in place.
    error.itemPath = QStringList{QStringLiteral("stale")};
    const Outcome reported = read(row.reader, row.text, &error, true);
    EXPECT_EQ(reported.result, plain.result);
    EXPECT_EQ(reported.lines, plain.lines);
    EXPECT_EQ(error.kind, row.kind) << error.errorString().toStdString();
    EXPECT_EQ(error.offset, row.offset);
    EXPECT_EQ(error.itemPath, row.path);
    // A default error supplies the text for no problem. The two sides must agree, so NoError rows
    // need exactly that text and every other row a different one.
    EXPECT_EQ(error.errorString() == ZEPParseError().errorString(), row.kind == ZEPParseError::NoError);

    // A null error pointer is the plain form.
    const Outcome unreported = read(row.reader, row.text, nullptr, true);
    EXPECT_EQ(unreported.result, plain.result);
    EXPECT_EQ(unreported.lines, plain.lines);
}

// Puts in a unit that a C string cannot carry, since a const char pointer ends at the first zero.
// For the pieces a=hab and c around unit 0 the result has 7 units with the NUL at index 5, the
// offset its row expects.
QString withUnits(const char* before, char16_t unit, const char* after)
{
    return QString::fromUtf8(before) + QChar(unit) + QString::fromUtf8(after);
}

// Must stay above kDamaged, which copies it: objects at namespace scope in one source file are
// initialised in the order they are defined.
const QStringList kNone;

// Takes one argument per nesting level: a, b, y is an item three levels down, while a.b is a
// single key that contains a dot.
QStringList path(std::initializer_list<const char*> keys)
{
    QStringList list;
    for (const char* key : keys)
        list.append(QString::fromUtf8(key));
    return list;
}

// clang-format off
const DamagedText kDamaged[] = {
    {"clean_worked_example", Reader::Dictionary,
     QStringLiteral("inner=ix!3dd1,name=hCaf!c3!a9,on=ctrue,ratio=e0!2e5,size=d3,tags=j!232!3aa!2cb!2120c"),
     ZEPParseError::NoError, -1, kNone},
    {"clean_empty", Reader::Dictionary, QString(), ZEPParseError::NoError, -1, kNone},
    // Escapes.
    {"bad_escape", Reader::Dictionary, QStringLiteral("a=d1,b=hab!zz"), ZEPParseError::BadEscape, 10, path({"b"})},
    // Offsets inside nested dictionaries are those of the outermost escape they were written as.
    {"bad_escape_two_levels_down", Reader::Dictionary, QStringLiteral("inner=ideep!3dis!213dha!2121zz,x=d1"),
     ZEPParseError::BadEscape, 23, path({"inner", "deep", "s"})},
    {"cut_off_after_bang", Reader::Dictionary, QStringLiteral("a=d1,b=hab!"), ZEPParseError::BadEscape, 10,
     path({"b"})},
    {"cut_off_inside_escape", Reader::Dictionary, QStringLiteral("a=d1,b=hab!4"), ZEPParseError::ShortEscape, 10,
     path({"b"})},
    {"cut_off_inside_nested_escape", Reader::Dictionary, QStringLiteral("a=ix!3dd1!2"), ZEPParseError::ShortEscape,
     9, path({"a"})},
    {"zero_byte", Reader::Dictionary, QStringLiteral("a=ha!00b"), ZEPParseError::ZeroByte, 4, path({"a"})},
    {"zero_byte_nested", Reader::Dictionary, QStringLiteral("a=ix!3dha!2100b"), ZEPParseError::ZeroByte, 9,
     path({"a", "x"})},
    {"nul_character", Reader::Dictionary, withUnits("a=hab", 0, "c"), ZEPParseError::ZeroByte, 5, path({"a"})},
    // In a body that the value does not use, a U+0000 is a zero byte all the same.
    {"nul_in_unread_body", Reader::Dictionary, withUnits("x=x1", 0, ""), ZEPParseError::ZeroByte, 4, path({"x"})},
    {"nul_in_null_value", Reader::Dictionary, withUnits("n=a", 0, ""), ZEPParseError::ZeroByte, 3, path({"n"})},
    {"not_utf8", Reader::Dictionary, QStringLiteral("a=h!ff"), ZEPParseError::BadUtf8, 3, path({"a"})},
    {"character_cut_short", Reader::Dictionary, QStringLiteral("a=hx!c3"), ZEPParseError::BadUtf8, 4, path({"a"})},
    // What an editor or echo leaves at the end of a file.
    {"trailing_line_break", Reader::Dictionary, QStringLiteral("a=d1,b=hx\n"), ZEPParseError::Unescaped, 9,
     path({"b"})},
    {"trailing_line_break_after_number", Reader::Dictionary, QStringLiteral("a=d1\n"), ZEPParseError::Unescaped, 4,
     path({"a"})},
    {"blank_in_value", Reader::Dictionary, QStringLiteral("s=ha b"), ZEPParseError::Unescaped, 4, path({"s"})},
    // Items.
    {"not_a_dictionary", Reader::Dictionary, QStringLiteral("plain words"), ZEPParseError::NotAnItem, 0, kNone},
    {"two_equals", Reader::Dictionary, QStringLiteral("k=d1=2,a=d1"), ZEPParseError::NotAnItem, 0, kNone},
    {"nothing_after_equals", Reader::Dictionary, QStringLiteral("a=d1,k="), ZEPParseError::NotAnItem, 5, kNone},
    {"not_an_item_nested", Reader::Dictionary, QStringLiteral("a=ik!3dd1!3d2"), ZEPParseError::NotAnItem, 3,
     path({"a"})},
    {"cut_off_inside_nested_item", Reader::Dictionary, QStringLiteral("a=ix!3dd1!2cy"), ZEPParseError::NotAnItem, 12,
     path({"a"})},
    {"empty_item", Reader::Dictionary, QStringLiteral("a=d1,,b=d2"), ZEPParseError::EmptyItem, 5, kNone},
    {"empty_item_nested", Reader::Dictionary, QStringLiteral("a=ix!3dd1!2c!2cy!3dd2"), ZEPParseError::EmptyItem, 12,
     path({"a"})},
    // Values.
    {"unknown_tag", Reader::Dictionary, QStringLiteral("a=d1,x=x1"), ZEPParseError::UnknownTag, 7, path({"x"})},
    {"object_does_not_read_back", Reader::Dictionary, QStringLiteral("o=fQObject!20instance!20at!200x1"),
     ZEPParseError::UnknownTag, 2, path({"o"})},
    {"unknown_tag_nested", Reader::Dictionary, QStringLiteral("a=ix!3dd1!2cy!3dx1"), ZEPParseError::UnknownTag, 16,
     path({"a", "y"})},
    {"not_a_number", Reader::Dictionary, QStringLiteral("startCount=d4x"), ZEPParseError::BadNumber, 11,
     path({"startCount"})},
    {"long_past_32_bits", Reader::Dictionary, QStringLiteral("n=d2147483648"), ZEPParseError::BadNumber, 2,
     path({"n"})},
    {"not_a_double", Reader::Dictionary, QStringLiteral("r=e1x"), ZEPParseError::BadNumber, 2, path({"r"})},
    {"bool_in_capitals", Reader::Dictionary, QStringLiteral("b=cTrue"), ZEPParseError::BadBool, 2, path({"b"})},
    {"list_count_disagrees", Reader::Dictionary, QStringLiteral("l=j!232!3aa"), ZEPParseError::BadList, 2,
     path({"l"})},
    {"list_count_disagrees_nested", Reader::Dictionary, QStringLiteral("a=il!3dj!21232!213aa"),
     ZEPParseError::BadList, 7, path({"a", "l"})},
    {"list_item_bad_escape", Reader::Dictionary, QStringLiteral("a=j!233!3aa!2c!21zz!2cb"), ZEPParseError::BadEscape,
     14, path({"a"})},
    {"key_path_item", Reader::Dictionary, QStringLiteral("a=i,a.b=d4x"), ZEPParseError::BadNumber, 8,
     path({"a.b"})},
    // The problem comes after a deeper dictionary was read, whose text took the place
    // of the text its own level came from.
    {"after_a_deeper_dictionary", Reader::Dictionary,
     QStringLiteral("a=i") + marshalString(QStringLiteral("b=i") + marshalString(QStringLiteral("c=ix!3dd1,y=d4x"))),
     ZEPParseError::BadNumber, 36, path({"a", "b", "y"})},
    {"first_problem_only", Reader::Dictionary, QStringLiteral("a=hab!zz,b=d4x,,c=x"), ZEPParseError::BadEscape, 5,
     path({"a"})},

    // One value.
    {"value_clean", Reader::Value, QStringLiteral("hCaf!c3!a9"), ZEPParseError::NoError, -1, kNone},
    {"value_empty", Reader::Value, QString(), ZEPParseError::NoError, -1, kNone},
    {"value_unknown_tag", Reader::Value, QStringLiteral("x1"), ZEPParseError::UnknownTag, 0, kNone},
    {"value_not_a_number", Reader::Value, QStringLiteral("dabc"), ZEPParseError::BadNumber, 0, kNone},
    {"value_bad_escape", Reader::Value, QStringLiteral("hab!zz"), ZEPParseError::BadEscape, 3, kNone},
    {"value_dictionary_bad_escape", Reader::Value, QStringLiteral("ix!3dd!21zz"), ZEPParseError::BadEscape, 6,
     path({"x"})},
    {"value_list_count_disagrees", Reader::Value, QStringLiteral("j!232!3aa"), ZEPParseError::BadList, 0, kNone},

    // One encoded string.
    {"string_clean", Reader::String, QStringLiteral("Caf!c3!a9!20100!25"), ZEPParseError::NoError, -1, kNone},
    {"string_bad_escape", Reader::String, QStringLiteral("ab!zz"), ZEPParseError::BadEscape, 2, kNone},
    {"string_cut_off_inside_escape", Reader::String, QStringLiteral("ab!4"), ZEPParseError::ShortEscape, 2, kNone},
    {"string_zero_byte", Reader::String, QStringLiteral("a!00b"), ZEPParseError::ZeroByte, 1, kNone},
    {"string_blank", Reader::String, QStringLiteral("a b"), ZEPParseError::Unescaped, 1, kNone},
    {"string_cut_off_inside_character", Reader::String, QStringLiteral("Caf!c3"), ZEPParseError::BadUtf8, 3, kNone},

    // One encoded list.
    {"list_clean", Reader::List, QStringLiteral("#2:a,b!20c"), ZEPParseError::NoError, -1, kNone},
    {"list_empty_text", Reader::List, QString(), ZEPParseError::NoError, -1, kNone},
    {"list_count_short", Reader::List, QStringLiteral("#2:a"), ZEPParseError::BadList, 0, kNone},
    {"list_plain_words", Reader::List, QStringLiteral("plain words"), ZEPParseError::BadList, 0, kNone},
    {"list_item_bad_escape_at_its_offset", Reader::List, QStringLiteral("#3:a,!zz,b"), ZEPParseError::BadEscape, 5,
     kNone},
    {"list_cut_off_inside_escape", Reader::List, QStringLiteral("#2:a,b!2"), ZEPParseError::ShortEscape, 6, kNone},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, DamagedTexts, ::testing::ValuesIn(kDamaged), rowName);

} // namespace
