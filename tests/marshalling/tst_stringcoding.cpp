// The string and string-list encoding: the escape alphabet, the worked examples,
// the decoder's failure modes and the list reader, and round trips over many
// generated texts and lists.

#include <zepbase/ZEPStrings.h>

#include "MessageCapture.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

const QString kDecodeFailure = QStringLiteral("Error  Could not decode escape in string: %1 (%2)");

std::string printable(const QString& text)
{
    std::string out;
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            out += char(c.unicode());
        } else {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c.unicode()));
            out += escaped;
        }
    }
    return out;
}

std::string printable(const QStringList& list)
{
    std::string out = "[";
    for (int i = 0; i < list.size(); ++i)
        out += (i ? ", \"" : "\"") + printable(list.at(i)) + "\"";
    return out + "]";
}

// The units as they stand (QString::fromUtf16 would take a leading U+FEFF as a
// byte-order mark and drop it).
QString fromUtf16(const char16_t* units, int length)
{
    return QString(reinterpret_cast<const QChar*>(units), length);
}

bool isPlain(char16_t c)
{
    return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The encoding as its definition reads: the UTF-8 bytes up to the first zero byte,
// each either itself or "!%1" formatted by QString::arg. Slow, and independent of
// the library's tables.
QString referenceEncode(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString encoded;
    for (char byte : bytes) {
        const unsigned value = static_cast<unsigned char>(byte);
        if (isPlain(char16_t(value)))
            encoded += QChar(value);
        else
            encoded += QString("!%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return encoded;
}

// Qt's reading of UTF-8 bytes, except that a leading byte-order mark is kept: the
// bytes are read after an ASCII character, which is then dropped.
QString utf8KeepingBom(const QByteArray& bytes)
{
    return QString::fromUtf8(QByteArray("x") + bytes).mid(1);
}

// The encoded text with the hex digits of its escapes in upper case.
QString upperCaseEscapes(QString encoded)
{
    for (int i = 0; i + 2 < encoded.size(); ++i) {
        if (encoded.at(i) == '!') {
            encoded[i + 1] = encoded.at(i + 1).toUpper();
            encoded[i + 2] = encoded.at(i + 2).toUpper();
            i += 2;
        }
    }
    return encoded;
}

// ---- encoding ---------------------------------------------------------------------

TEST(MarshalString, PlainCharactersStandForThemselves)
{
    const QString plain = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(marshalString(plain), plain);
    EXPECT_EQ(unmarshalString(plain), plain);
}

TEST(MarshalString, EveryOtherAsciiCharacterIsEscapedInLowerCaseHex)
{
    for (unsigned c = 1; c < 0x80; ++c) {
        if (isPlain(char16_t(c)))
            continue;
        SCOPED_TRACE(c);
        const char digits[] = "0123456789abcdef";
        const QString expected = QString("!") + QChar(digits[c >> 4]) + QChar(digits[c & 15]);
        EXPECT_EQ(marshalString(QString(QChar(c))), expected);
        EXPECT_EQ(unmarshalString(expected), QString(QChar(c)));
    }
}

struct EncodeRow
{
    const char* name;
    QString text;
    QString encoded;
};

void PrintTo(const EncodeRow& row, std::ostream* out)
{
    *out << row.name;
}

class MarshalStringRows : public ::testing::TestWithParam<EncodeRow>
{
};

TEST_P(MarshalStringRows, EncodesEachUtf8Byte)
{
    const EncodeRow& row = GetParam();
    EXPECT_EQ(marshalString(row.text), row.encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MarshalStringRows,
    ::testing::Values(
        EncodeRow{"worked_example", QString::fromUtf8("Caf\xC3\xA9 100% done"), "Caf!c3!a9!20100!25!20done"},
        EncodeRow{"empty", "", ""}, EncodeRow{"bang", "!", "!21"}, EncodeRow{"dot", "a.b", "a!2eb"},
        EncodeRow{"newline", "\n", "!0a"}, EncodeRow{"reserved_characters", " ,=:#%", "!20!2c!3d!3a!23!25"},
        EncodeRow{"two_byte_edge", fromUtf16(u"\u0080\u07FF", 2), "!c2!80!df!bf"},
        EncodeRow{"three_byte_edge", fromUtf16(u"\u0800\uFFFF", 2), "!e0!a0!80!ef!bf!bf"},
        EncodeRow{"byte_order_mark", fromUtf16(u"\uFEFFa", 2), "!ef!bb!bfa"},
        EncodeRow{"cjk", fromUtf16(u"\u4E2D\u6587", 2), "!e4!b8!ad!e6!96!87"},
        EncodeRow{"surrogate_pair", QString::fromUtf8("\xF0\x9F\x98\x80"), "!f0!9f!98!80"},
        EncodeRow{"last_code_point", QString::fromUtf8("\xF4\x8F\xBF\xBF"), "!f4!8f!bf!bf"},
        EncodeRow{"cut_at_nul", fromUtf16(u"ab\0cd", 5), "ab"}, EncodeRow{"nul_first", fromUtf16(u"\0x", 2), ""},
        // A lone surrogate has no UTF-8 form of its own: the bytes are Qt's
        // replacement, and the text is still cut at U+0000.
        EncodeRow{"lone_high_surrogate",
                  fromUtf16(u"a\xD800"
                            "b",
                            3),
                  referenceEncode(fromUtf16(u"a\xD800"
                                            "b",
                                            3))},
        EncodeRow{"lone_low_surrogate", fromUtf16(u"\xDC00", 1), referenceEncode(fromUtf16(u"\xDC00", 1))},
        EncodeRow{"high_surrogate_at_end", fromUtf16(u"\u00E9\xD83D", 2),
                  referenceEncode(fromUtf16(u"\u00E9\xD83D", 2))},
        EncodeRow{"lone_surrogate_then_nul", fromUtf16(u"\xD800\0x", 3), referenceEncode(fromUtf16(u"\xD800", 1))}),
    rowName);

// Texts long enough to need more room than their length, with surrogate pairs
// and lone surrogates at every position around the places where output room is
// checked, agree with the definition.
TEST(MarshalString, LongTextsAgreeWithTheDefinition)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    std::vector<int> prefixes = {0, 1, 2, 3};
    for (int block = 1; block <= 4; ++block) {
        for (int offset = -3; offset <= 3; ++offset)
            prefixes.push_back(256 * block + offset);
    }
    for (int prefix : prefixes) {
        for (const QString& filler : {QString("a"), QString(QChar(0x4E2D)), QString(" ")}) {
            const QString body = filler.repeated(prefix);
            for (const QString& text : {body + pair + "x", body + QChar(0xD800) + "x", body + pair + pair}) {
                SCOPED_TRACE(prefix);
                ASSERT_EQ(marshalString(text), referenceEncode(text));
                ASSERT_EQ(marshalStringList({text, text}), "#2:" + referenceEncode(text) + "," + referenceEncode(text));
            }
        }
    }
}

TEST(MarshalStringList, WritesCountColonAndJoinedItems)
{
    struct Row
    {
        QStringList items;
        QString encoded;
    };
    const std::vector<Row> rows = {
        {{}, "#0:"},
        {{""}, "#1:"},
        {{"a", ""}, "#2:a,"},
        {{"a", "b c"}, "#2:a,b!20c"},
        {{"", "b"}, "#2:,b"},
        {{"a,b", "#", "%1"}, "#3:a!2cb,!23,!251"},
        {{fromUtf16(u"x\0y", 3), "z"}, "#2:x,z"},
        {QString("k,").repeated(12).chopped(1).split(','), "#12:k,k,k,k,k,k,k,k,k,k,k,k"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(printable(row.items));
        EXPECT_EQ(marshalStringList(row.items), row.encoded);
    }
}

// ---- decoding ---------------------------------------------------------------------

// Each row is an encoded text, often a valid one with one corruption, with the
// text it must decode to and the one line that must be logged, or none.
struct DecodeRow
{
    const char* name;
    QString encoded;
    QString decoded;
    QString escape;    // the escape text named in the logged line
    bool logs = false; // whether a line is logged at all
};

DecodeRow clean(const char* name, const QString& encoded, const QString& decoded)
{
    return DecodeRow{name, encoded, decoded, QString(), false};
}

DecodeRow failing(const char* name, const QString& encoded, const QString& decoded, const QString& escape)
{
    return DecodeRow{name, encoded, decoded, escape, true};
}

void PrintTo(const DecodeRow& row, std::ostream* out)
{
    *out << row.name;
}

class UnmarshalString : public ::testing::TestWithParam<DecodeRow>
{
protected:
    MessageCapture m_capture;
};

TEST_P(UnmarshalString, DecodesOrReportsTheBadEscape)
{
    const DecodeRow& row = GetParam();
    const QString decoded = unmarshalString(row.encoded);
    EXPECT_EQ(decoded, row.decoded) << printable(decoded);
    QStringList expectedLog;
    if (row.logs)
        expectedLog << kDecodeFailure.arg(row.encoded).arg(row.escape);
    EXPECT_EQ(m_capture.messages(), expectedLog) << printable(m_capture.messages());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnmarshalString,
    ::testing::Values(
        clean("worked_example", "Caf!c3!a9!20100!25!20done", QString::fromUtf8("Caf\xC3\xA9 100% done")),
        clean("empty", "", ""), clean("bang", "!21", "!"), clean("upper_case_digits", "!2C", ","),
        clean("lower_case_digits", "!2c", ","), clean("mixed_case_multibyte", "!C3!a9", QString::fromUtf8("\xC3\xA9")),
        clean("one_digit_at_end", "ab!4", QString("ab") + QChar(4)),
        clean("one_digit_before_nul",
              fromUtf16(u"ab!4\x0000"
                        "5",
                        6),
              QString("ab") + QChar(4)),
        clean("minus_one_is_ff", "a!-1b", QString("a") + QChar(0xFFFD) + "b"),
        clean("minus_one_in_a_sequence", "!c3!-1", utf8KeepingBom("\xC3\xFF")),
        clean("leading_blank", "a! fb", QString("a") + QChar(0x0F) + "b"),
        clean("trailing_blank", "a!f b", QString("a") + QChar(0x0F) + "b"),
        clean("plus_sign", "!+f", QString(QChar(0x0F))), clean("zero_byte_ends_the_text", "ab!00cd", "ab"),
        clean("nul_ends_the_input", fromUtf16(u"ab\0!zz", 6), "ab"),
        clean("unescaped_punctuation_passes", "a b,c", "a b,c"),
        clean("non_ascii_passes", QString::fromUtf8("\xC3\xA9!21\xE4\xB8\xAD"),
              QString::fromUtf8("\xC3\xA9!\xE4\xB8\xAD")),
        clean("byte_order_mark_kept", "!ef!bb!bfx", fromUtf16(u"\uFEFFx", 2)),
        clean("every_leading_byte_order_mark_kept", "!ef!bb!bf!ef!bb!bf", fromUtf16(u"\uFEFF\uFEFF", 2)),
        clean("byte_order_mark_before_malformed", "!ef!bb!bf!c3", fromUtf16(u"\uFEFF\uFFFD", 2)),
        clean("byte_order_mark_before_non_ascii", QString::fromUtf8("!ef!bb!bf\xC3\xA9"),
              fromUtf16(u"\uFEFF\u00E9", 2)),
        clean("truncated_sequence", "a!c3", QString("a") + QChar(0xFFFD)),
        clean("encoded_surrogate", "!ed!a0!80", utf8KeepingBom("\xED\xA0\x80")),
        clean("overlong", "!c0!af", utf8KeepingBom("\xC0\xAF")), failing("trailing_bang", "ab!", "ab", ""),
        failing("only_bang", "!", "", ""), failing("not_hex", "ab!zz", "ab", "zz"),
        failing("half_hex", "ab!4z", "ab", "4z"), failing("hex_prefix", "ab!0x", "ab", "0x"),
        failing("two_bangs", "ab!!21", "ab", "!2"), failing("bang_then_one_character", "ab!!", "ab", "!"),
        failing("blank_only", "ab! ", "ab", " "), failing("sign_only", "ab!-", "ab", "-"),
        failing("after_a_zero_byte", "ab!00cd!zz", "ab", "zz"),
        failing("bad_escape_after_multibyte", "!c3!a9!zz", QString::fromUtf8("\xC3\xA9"), "zz"),
        failing("inside_a_sequence", "x!c3!zz", "x" + QString(QChar(0xFFFD)), "zz"),
        failing("non_ascii_escape", QString::fromUtf8("a!\xC3\xA9"), "a", QString::fromUtf8("\xC3\xA9")),
        failing("half_of_a_non_ascii_escape", QString::fromUtf8("a!1\xC3\xA9"), "a", QString("1") + QChar(0xFFFD)),
        failing("rest_is_lost", "ab!zz!21cd", "ab", "zz")),
    rowName);

// The message is made by two successive arg() calls, so a "%1" inside the text
// takes the escape text, and the "%2" of the pattern stays as it is.
TEST(UnmarshalStringLog, MessageIsBuiltByTwoSuccessiveArgCalls)
{
    MessageCapture capture;
    EXPECT_EQ(unmarshalString("x%1!zz"), "x%1");
    EXPECT_EQ(capture.messages(), QStringList{"Error  Could not decode escape in string: xzz!zz (%2)"});
    EXPECT_TRUE(capture.raw().value(0).startsWith(logPrefix()));
}

// ---- list reading -------------------------------------------------------------------

struct ListRow
{
    const char* name;
    QString encoded;
    QStringList items;
};

void PrintTo(const ListRow& row, std::ostream* out)
{
    *out << row.name;
}

class UnmarshalStringList : public ::testing::TestWithParam<ListRow>
{
protected:
    MessageCapture m_capture;
};

TEST_P(UnmarshalStringList, ReadsTheListOrKeepsTheText)
{
    const ListRow& row = GetParam();
    const QStringList items = unmarshalStringList(row.encoded);
    EXPECT_EQ(items, row.items) << printable(items);
    EXPECT_TRUE(m_capture.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnmarshalStringList,
    ::testing::Values(
        ListRow{"empty_text", "", {}}, ListRow{"empty_list", "#0:", {}},
        ListRow{"two_items", "#2:a,b!20c", {"a", "b c"}}, ListRow{"inner_empty_item", "#3:a,,b", {"a", "", "b"}},
        ListRow{"first_item_empty", "#2:,b", {"", "b"}}, ListRow{"escaped_comma", "#1:a!2cb", {"a,b"}},
        ListRow{"colon_in_an_item", "#2:a:b,c", {"a:b", "c"}},
        // A last item that is empty reads back.
        ListRow{"one_empty_item", "#1:", {""}}, ListRow{"last_item_empty", "#2:a,", {"a", ""}},
        ListRow{"all_items_empty", "#3:,,", {"", "", ""}},
        // Texts whose count matches only when a trailing comma closes the last item.
        ListRow{"trailing_comma", "#2:a,b,", {"a", "b"}}, ListRow{"trailing_comma_after_empty", "#2:,,", {"", ""}},
        ListRow{"only_a_comma", "#1:,", {""}},
        // The count by Qt's number rules, in 32 bits.
        ListRow{"count_with_blanks", "# 2 :a,b", {"a", "b"}}, ListRow{"count_with_plus", "#+2:a,b", {"a", "b"}},
        ListRow{"count_with_leading_zero", "#02:a,b", {"a", "b"}},
        ListRow{"count_with_a_wide_blank",
                QString::fromUtf8("#\xe3\x80\x80"
                                  "2:a,b"),
                {"a", "b"}},
        // Not a list: the one-item list holding the text unchanged.
        ListRow{"plain_words", "plain words", {"plain words"}}, ListRow{"no_number_sign", "x2:a,b", {"x2:a,b"}},
        ListRow{"no_colon", "#2", {"#2"}}, ListRow{"too_few_items", "#2:a", {"#2:a"}},
        ListRow{"too_many_items", "#1:a,b", {"#1:a,b"}}, ListRow{"count_not_a_number", "#two:a", {"#two:a"}},
        ListRow{"empty_count", "#:a", {"#:a"}}, ListRow{"zero_count_with_item", "#0:a", {"#0:a"}},
        ListRow{"zero_count_with_comma", "#0:,", {"#0:,"}}, ListRow{"negative_count", "#-1:", {"#-1:"}},
        ListRow{"count_past_32_bits", "#4294967298:a,b", {"#4294967298:a,b"}},
        ListRow{"count_just_past_int_max", "#2147483648:a", {"#2147483648:a"}},
        ListRow{"escapes_not_decoded_when_not_a_list", "#3:a!20b", {"#3:a!20b"}}),
    rowName);

TEST(UnmarshalStringListLog, BadEscapeCutsOnlyItsOwnItem)
{
    MessageCapture capture;
    EXPECT_EQ(unmarshalStringList("#3:a!zzq,b!21,c"), (QStringList{"a", "b!", "c"}));
    EXPECT_EQ(capture.messages(), QStringList{kDecodeFailure.arg("a!zzq").arg("zz")});
}

// ---- round trips over generated data ------------------------------------------------

// Deterministic texts that mix the characters the format treats specially with
// arbitrary code points: plain characters, reserved punctuation, byte-order marks,
// two- and three-byte characters, CJK runs and surrogate pairs. Never U+0000 and
// never a lone surrogate, which cannot come back.
class TextGenerator
{
public:
    explicit TextGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    QString text(int maxLength)
    {
        QString text;
        const int length = int(m_random() % unsigned(maxLength + 1));
        while (text.size() < length)
            appendCharacter(text);
        return text;
    }

    QStringList list(int maxItems)
    {
        QStringList items;
        const int count = int(m_random() % unsigned(maxItems + 1));
        for (int i = 0; i < count; ++i)
            items.append(m_random() % 4 == 0 ? QString() : text(12));
        return items;
    }

    unsigned next() { return unsigned(m_random()); }

private:
    void appendCharacter(QString& text)
    {
        static const QString special = QString::fromUtf8("!#,:=% .\t\n-_%1%2");
        switch (m_random() % 8) {
        case 0:
            text.append(QChar(char16_t(0x20 + m_random() % 0x5F)));
            break;
        case 1:
            text.append(special.at(int(m_random() % unsigned(special.size()))));
            break;
        case 2:
            text.append(QChar(0xFEFF));
            break;
        case 3:
            text.append(QChar(char16_t(1 + m_random() % 0x7FF)));
            break;
        case 4:
            text.append(QChar(char16_t(0x4E00 + m_random() % 0x5000)));
            break;
        case 5: {
            const char32_t code = 0x10000 + m_random() % 0x100000;
            text.append(QString::fromUcs4(&code, 1));
            break;
        }
        case 6: {
            char16_t unit = char16_t(0x800 + m_random() % 0xF800);
            if (unit >= 0xD800 && unit <= 0xDFFF)
                unit = 0xFFFD;
            text.append(QChar(unit));
            break;
        }
        default:
            text.append(QChar(char16_t("az09AZ-_"[m_random() % 8])));
            break;
        }
    }

    std::mt19937 m_random;
};

TEST(RoundTrip, EveryTextWithoutNulComesBack)
{
    MessageCapture capture;
    TextGenerator generator(7u);
    for (int round = 0; round < 3000; ++round) {
        const QString text = generator.text(round % 50 == 0 ? 700 : 40);
        const QString encoded = marshalString(text);
        SCOPED_TRACE(printable(text));
        ASSERT_EQ(encoded, referenceEncode(text));
        ASSERT_EQ(unmarshalString(encoded), text);
        ASSERT_EQ(unmarshalString(upperCaseEscapes(encoded)), text);
    }
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST(RoundTrip, EveryListWithoutNulComesBack)
{
    MessageCapture capture;
    TextGenerator generator(11u);
    for (int round = 0; round < 3000; ++round) {
        const QStringList items = generator.list(round % 100 == 0 ? 200 : 6);
        SCOPED_TRACE(printable(items));
        ASSERT_EQ(unmarshalStringList(marshalStringList(items)), items);
    }
    EXPECT_TRUE(capture.messages().isEmpty());
}

// Arbitrary byte sequences, well-formed or not, written with escapes of either
// case or as plain characters, decode to what Qt's UTF-8 decoder makes of them.
TEST(RoundTrip, ArbitraryBytesDecodeAsQtReadsThem)
{
    TextGenerator generator(13u);
    static const unsigned char interesting[]
        = {0xEF, 0xBB, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 'a'};
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes;
        const int length = int(generator.next() % 12);
        for (int i = 0; i < length; ++i) {
            unsigned byte = generator.next() % 2 ? interesting[generator.next() % sizeof interesting]
                                                 : 1 + generator.next() % 255;
            bytes.append(char(byte));
        }
        QString encoded;
        for (char c : bytes) {
            const unsigned byte = static_cast<unsigned char>(c);
            if (isPlain(char16_t(byte)) && generator.next() % 2)
                encoded += QChar(byte);
            else
                encoded += QString("!%1").arg(byte, 2, 16, QLatin1Char('0'));
        }
        if (generator.next() % 2)
            encoded = upperCaseEscapes(encoded);
        SCOPED_TRACE(printable(encoded));
        ASSERT_EQ(unmarshalString(encoded), utf8KeepingBom(bytes));
    }
}

} // namespace
