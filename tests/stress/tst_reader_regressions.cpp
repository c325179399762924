// Inputs that fuzzing of the readers turned up, each pinned with the result it must
// give. The same inputs seed the fuzz corpora.

#include "LiveObjects.h"
#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A text written as UTF-16 code units, so U+0000 and lone surrogates can be spelled.
QString units(std::initializer_list<char16_t> codeUnits)
{
    QString text;
    for (const char16_t u : codeUnits)
        text.append(QChar(u));
    return text;
}

class ReaderRegressions : public LiveObjectsTest
{
};

TEST_F(ReaderRegressions, ListOfOneEmptyItemReadsBack)
{
    EXPECT_EQ(unmarshalStringList(QStringLiteral("#1:")), QStringList{QString()});
    EXPECT_EQ(unmarshalStringList(marshalStringList(QStringList{QString()})), QStringList{QString()});
}

TEST_F(ReaderRegressions, LeadingMarkSurvivesBeforeLoneSurrogate)
{
    // A lone surrogate has no UTF-8 form; the mark before it must still come back.
    const QString decoded = unmarshalString(marshalString(units({0xFEFF, 0xDC10})));
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(decoded.at(0), QChar(0xFEFF));
}

// A dotted item stored by path into a nested dictionary with a key that holds U+0000,
// which the text cannot carry: read without a line (the reporting form finds no problem
// in it), then left out by the writer at once, and the text settles.
TEST_F(ReaderRegressions, DottedKeyHoldingNulIsLeftOutAndTheTextSettles)
{
    const QString text = QStringLiteral("a=i,a.k") + QChar(0) + QStringLiteral("=d3");
    const char* const rounds[] = {"a=i", "a=i"};
    QString current = text;
    MessageCapture capture;
    for (const char* expected : rounds) {
        SCOPED_TRACE(expected);
        ZEPDictionary* read = ZEPDictionary::unmarshal(current);
        EXPECT_TRUE(capture.take().isEmpty());
        current = read->marshal();
        capture.take();
        EXPECT_EQ(read->release(), 0);
        EXPECT_EQ(current.toStdString(), expected);
    }
}

struct TagLineCase
{
    const char* name;
    QString text;
};

void PrintTo(const TagLineCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderUnknownTagLine : public ::testing::TestWithParam<TagLineCase>
{
};

// The whole value text stands in the line, whatever it holds.
TEST_P(ReaderUnknownTagLine, NamesTheWholeText)
{
    MessageCapture log;
    const ZEPValue value = ZEPValue::unmarshal(GetParam().text);
    EXPECT_EQ(value.type(), eNull);
    ASSERT_EQ(log.messages().size(), 1);
    const QString expected = QLatin1String("Error  could not unmarshal data value ") + GetParam().text;
    EXPECT_EQ(log.messages().first().toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Texts, ReaderUnknownTagLine,
                         ::testing::Values(TagLineCase{"ControlCharacterTag", units({0x01, u'x', u'y'})},
                                           TagLineCase{"NulAfterTag", units({0x01, 0x00, 0x7F, u'z'})}),
                         rowName);

} // namespace
