// A 10 MiB text (measured in UTF-8) encodes to exactly one character per plain byte
// and three per escaped byte, and comes back unchanged through the string decoder,
// as an item of a list and as a dictionary value.

#include "LiveObjects.h"
#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr int kTenMiB = 10 * 1024 * 1024;

struct LargeCase
{
    const char* name;
    const char* unitUtf8; // repeated until the text reaches 10 MiB of UTF-8
};

bool isPlainByte(char c)
{
    const uchar b = uchar(c);
    return b == '-' || b == '_' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Test names and failure messages show the row's name.
void PrintTo(const LargeCase& row, std::ostream* out)
{
    *out << row.name;
}

class StressLargeString : public LiveObjectsTest, public ::testing::WithParamInterface<LargeCase>
{
protected:
    void SetUp() override
    {
        const QByteArray unit(GetParam().unitUtf8);
        QByteArray utf8;
        utf8.reserve(kTenMiB + unit.size());
        while (utf8.size() < kTenMiB)
            utf8.append(unit);
        text = QString::fromUtf8(utf8);
        for (const char c : utf8)
            expectedEncodedSize += isPlainByte(c) ? 1 : 3;
    }

    QString text;
    qint64 expectedEncodedSize = 0;
};

TEST_P(StressLargeString, EncodesAndDecodes)
{
    MessageCapture log;
    const QString encoded = marshalString(text);
    EXPECT_EQ(encoded.size(), expectedEncodedSize);
    EXPECT_EQ(unmarshalString(encoded), text);

    const QStringList list{text, QStringLiteral("between"), text};
    EXPECT_EQ(unmarshalStringList(marshalStringList(list)), list);

    auto* dictionary = new LiveDictionary;
    dictionary->set(QStringLiteral("big"), text);
    ZEPDictionary* read = ZEPDictionary::unmarshal(dictionary->marshal());
    EXPECT_EQ(read->getString(QStringLiteral("big")), text);
    read->release();
    dictionary->release();

    EXPECT_TRUE(log.messages().isEmpty());
}

const LargeCase kLargeCases[] = {
    {"PlainOnly", "abcXYZ019-_"},
    {"EscapedAscii", " ,=:#%!.~\n"},
    {"Mixed", "Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 a-b_c,"},
};

INSTANTIATE_TEST_SUITE_P(Texts, StressLargeString, ::testing::ValuesIn(kLargeCases), rowName);

} // namespace
