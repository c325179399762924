// The free string helpers: join, pop-front and split, the C buffers, upper case.

#include "RowName.h"

#include <zepbase/ZEPStrings.h>

#include <orvoutil/orvoutil.h>

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Returns std::string so that trace and failure messages can be put together with + from literals.
std::string printable(const QString& text)
{
    return text.toStdString();
}

// Each item is put in quotes so that empty parts stay visible in a failure: a list of two empty
// strings prints as ["", ""], an empty list as [].
std::string printable(const QStringList& list)
{
    std::string out = "[";
    for (int i = 0; i < list.size(); ++i)
        out += (i ? ", \"" : "\"") + list.at(i).toStdString() + "\"";
    return out + "]";
}

// ---- stringJoin ----------------------------------------------------------------

TEST(StringJoin, JoinsItemsWithTheSeparatorBetweenNeighbours)
{
    struct Row
    {
        QStringList items;
        QString separator;
        QString expected;
    };
    // A list of n items takes n - 1 separators, and empty items count as neighbours too: "a", "",
    // "b" with "--" gives "a" + "--" + "" + "--" + "b", which is "a----b". QString compares a null
    // string equal to an empty one, so the empty-list rows accept either.
    const std::vector<Row> rows = {
        {{}, ",", ""},
        {{}, "", ""},
        {{"a"}, ", ", "a"},
        {{"a", "b"}, ", ", "a, b"},
        {{"", ""}, ",", ","},
        {{"a", "", "b"}, "--", "a----b"},
        {{"x", "y", "z"}, "", "xyz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(printable(row.items) + " with \"" + printable(row.separator) + "\"");
        EXPECT_EQ(stringJoin(row.items, row.separator), row.expected);
    }
}

// ---- stringPopFront --------------------------------------------------------------

struct PopRow
{
    const char* name;
    QString text;
    QString separator;
    QString front;
    QString rest;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PopRow. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const PopRow& row, std::ostream* out)
{
    *out << row.name;
}

class StringPopFront : public ::testing::TestWithParam<PopRow>
{
};

// The function returns the front and cuts the front and the separator off its argument, so the
// test hands it a copy of the row's text. The second check depends on the call in the first having
// run.
TEST_P(StringPopFront, ReturnsTheFrontAndShortensTheText)
{
    const PopRow& row = GetParam();
    QString text = row.text;
    EXPECT_EQ(stringPopFront(text, row.separator), row.front);
    EXPECT_EQ(text, row.rest);
}

// Without a match the whole text is the front and nothing is left. Only the first match is used,
// searched from the left: "aaa" by "aa" matches at 0, so the front is empty and "a" remains. An
// empty separator also matches at 0 but still drops one character, turning "abc" into an empty
// front and "bc"; a loop that pops until the text is empty relies on that.
INSTANTIATE_TEST_SUITE_P(
    Rows, StringPopFront,
    ::testing::Values(
        PopRow{"key_value", "key=value", "=", "key", "value"}, PopRow{"separator_first", "=value", "=", "", "value"},
        PopRow{"no_separator", "value", "=", "value", ""}, PopRow{"empty_text", "", "=", "", ""},
        PopRow{"only_separator", "=", "=", "", ""}, PopRow{"first_of_two", "a==b", "=", "a", "=b"},
        PopRow{"separator_last", "a=", "=", "a", ""}, PopRow{"case_sensitive", "aXbxc", "x", "aXb", "c"},
        PopRow{"long_separator_removed_whole", "a::b::c", "::", "a", "b::c"},
        PopRow{"long_separator_first", "::b", "::", "", "b"}, PopRow{"long_separator_absent", "a:b", "::", "a:b", ""},
        PopRow{"separator_longer_than_text", "ab", "abc", "ab", ""},
        PopRow{"overlapping_separator", "aaa", "aa", "", "a"}, PopRow{"empty_separator_drops_one", "abc", "", "", "bc"},
        PopRow{"empty_separator_empty_text", "", "", "", ""}),
    rowName);

// ---- stringSplit -------------------------------------------------------------------

struct SplitRow
{
    const char* name;
    QString text;
    QString separator;
    QStringList parts;
};

void PrintTo(const SplitRow& row, std::ostream* out)
{
    *out << row.name;
}

class StringSplit : public ::testing::TestWithParam<SplitRow>
{
};

TEST_P(StringSplit, GivesThePartsBetweenSeparators)
{
    const SplitRow& row = GetParam();
    // The streamed operand is evaluated only when the comparison fails, so the second split costs
    // nothing in a passing run.
    EXPECT_EQ(stringSplit(row.text, row.separator), row.parts) << printable(stringSplit(row.text, row.separator));
}

// The rows follow from popping the front until no text is left. "a," gives "a" and then stops,
// because the rest is already empty; "a,," leaves "," after the first pop and so yields one more,
// empty part. An empty separator drops one character per pop, hence three empty parts for "abc".
INSTANTIATE_TEST_SUITE_P(Rows, StringSplit,
                         ::testing::Values(SplitRow{"empty", "", ",", {}}, SplitRow{"two", "a,b", ",", {"a", "b"}},
                                           SplitRow{"leading", ",a", ",", {"", "a"}},
                                           SplitRow{"trailing_gives_no_empty_part", "a,", ",", {"a"}},
                                           SplitRow{"no_separator", "a", ",", {"a"}},
                                           SplitRow{"inner_empty", "a,,b", ",", {"a", "", "b"}},
                                           SplitRow{"only_separator", ",", ",", {""}},
                                           SplitRow{"two_separators", ",,", ",", {"", ""}},
                                           SplitRow{"two_trailing", "a,,", ",", {"a", ""}},
                                           SplitRow{"long_separator", "a::b::c", "::", {"a", "b", "c"}},
                                           SplitRow{"long_separator_trailing", "a::b::", "::", {"a", "b"}},
                                           SplitRow{"long_separator_odd_colons", "a:::b", "::", {"a", ":b"}},
                                           SplitRow{"overlapping_separator", "aaaa", "aa", {"", ""}},
                                           SplitRow{"overlapping_separator_odd", "aaa", "aa", {"", "a"}},
                                           SplitRow{"empty_separator_one_part_per_character", "abc", "", {"", "", ""}},
                                           SplitRow{"blank_separator", "en US", " ", {"en", "US"}}),
                         rowName);

// Split must agree with popping the front until the text is empty, for every
// text and separator, not only for the rows above.
TEST(StringSplitModel, AgreesWithRepeatedPopFront)
{
    // The separators are built from characters of the alphabet below, so matches are frequent.
    // Some overlap, such as "a" with "ab" and "," with ",,", and the empty one takes the path that
    // drops a character per part.
    const QStringList separators = {",", "=", "::", "ab", "a", "", ",,"};
    const QString alphabet = QStringLiteral("ab,:=");
    // The seed is constant and the C++ standard fixes this engine's sequence, so each run tests
    // the same texts and a failure can be repeated.
    std::mt19937 random(20240611u);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Lengths run from 0 to 23, so empty texts, which must give an empty list, occur as well.
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(int(random() % unsigned(alphabet.size()))));
        for (const QString& separator : separators) {
            QString rest = text;
            QStringList expected;
            // This ends only because a pop shortens any text that is not empty, even with an empty
            // separator. A pop that left the text unchanged would make the test run forever.
            while (!rest.isEmpty())
                expected.append(stringPopFront(rest, separator));
            SCOPED_TRACE("\"" + printable(text) + "\" by \"" + printable(separator) + "\"");
            // ASSERT stops at the first disagreement; otherwise one error could be reported for up
            // to 14000 combinations.
            ASSERT_EQ(stringSplit(text, separator), expected);
        }
    }
}

TEST(StringSplitModel, KeepsEveryPartOfALongText)
{
    QStringList items;
    // Items 0, 7, 14 and so on are empty, so the text starts with a comma and has neighbouring
    // commas throughout. The numbers contain no comma themselves, which keeps the expected parts
    // equal to the items.
    for (int i = 0; i < 50000; ++i)
        items.append(i % 7 == 0 ? QString() : QString::number(i));
    // The closing comma ends the last item, 49999, and must not add an empty part after it.
    const QString text = items.join(',') + ',';
    EXPECT_EQ(stringSplit(text, ","), items);
}

// ---- stringToUtf8 / stringToUtf16 ---------------------------------------------------------

struct BufferRow
{
    const char* name;
    QString text;
    // The whole block: the UTF-8 (or UTF-16) length of the text plus one unit.
    std::vector<unsigned> block;
};

void PrintTo(const BufferRow& row, std::ostream* out)
{
    *out << row.name;
}

class StringToUtf8 : public ::testing::TestWithParam<BufferRow>
{
};

// The block belongs to the caller and is given back with memory_free. It is copied into a vector
// first, so the comparison can run after the block is gone.
TEST_P(StringToUtf8, FillsABlockOfUtf8LengthPlusOne)
{
    const BufferRow& row = GetParam();
    char* buffer = stringToUtf8(row.text);
    ASSERT_NE(buffer, nullptr);
    std::vector<unsigned> block;
    // Exactly as many bytes are read as the row expects, so a row must not list more than the
    // block holds. The cast matters where char is signed: 0xC3 would otherwise widen to 0xFFFFFFC3
    // and not match.
    for (std::size_t i = 0; i < row.block.size(); ++i)
        block.push_back(static_cast<unsigned char>(buffer[i]));
    memory_free(buffer);
    EXPECT_EQ(block, row.block);
}

// The block size counts UTF-8 bytes, not characters: one character encoded as C3 A9 needs 2 + 1 =
// 3. The text with U+0000 is built with an explicit length of 4, since a plain literal would end
// at the zero; its block is 4 + 1 = 5 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, StringToUtf8,
    ::testing::Values(BufferRow{"empty", "", {0}}, BufferRow{"ascii", "ab", {'a', 'b', 0}},
                      BufferRow{"two_byte", QString::fromUtf8("\xC3\xA9"), {0xC3, 0xA9, 0}},
                      BufferRow{"four_byte", QString::fromUtf8("\xF0\x9F\x98\x80"), {0xF0, 0x9F, 0x98, 0x80, 0}},
                      // The copy stops at U+0000; the block keeps its full size, zero-filled.
                      BufferRow{
                          "stops_at_nul", QString(reinterpret_cast<const QChar*>(u"a\0bc"), 4), {'a', 0, 0, 0, 0}}),
    rowName);

class StringToUtf16 : public ::testing::TestWithParam<BufferRow>
{
};

TEST_P(StringToUtf16, GivesZeroTerminatedUtf16)
{
    const BufferRow& row = GetParam();
    unsigned short* buffer = stringToUtf16(row.text);
    ASSERT_NE(buffer, nullptr);
    std::vector<unsigned> units;
    // Only the units named in the row are read, so nothing is checked or assumed about what
    // follows the terminating zero.
    for (std::size_t i = 0; i < row.block.size(); ++i)
        units.push_back(buffer[i]);
    memory_free(buffer);
    EXPECT_EQ(units, row.block);
}

// The surrogate pair is U+1F600: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D
// and whose lower ten bits 0x200 give 0xDE00.
INSTANTIATE_TEST_SUITE_P(
    Rows, StringToUtf16,
    ::testing::Values(BufferRow{"empty", "", {0}}, BufferRow{"ascii", "ab", {'a', 'b', 0}},
                      BufferRow{"latin", QString::fromUtf8("\xC3\xA9"), {0xE9, 0}},
                      BufferRow{"surrogate_pair", QString::fromUtf8("\xF0\x9F\x98\x80"), {0xD83D, 0xDE00, 0}},
                      // The utility library reads the text up to its first zero unit.
                      BufferRow{"stops_at_nul", QString(reinterpret_cast<const QChar*>(u"a\0b"), 3), {'a', 0}}),
    rowName);

// ---- toUpper ------------------------------------------------------------------------------

TEST(ToUpper, UsesQtsFullCaseMapping)
{
    // The sharp s becomes "SS", so the result has one character more than the input. The literal
    // is broken before the final e because e is a hex digit and would otherwise be read as part of
    // the \x9F escape.
    EXPECT_EQ(toUpper(QString::fromUtf8("abc \xC3\xA9 stra\xC3\x9F"
                                        "e")),
              QString::fromUtf8("ABC \xC3\x89 STRASSE"));
    EXPECT_EQ(toUpper(QString()), QString());
}

} // namespace
