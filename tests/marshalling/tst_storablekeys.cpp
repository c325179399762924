// Keys that the text form cannot carry (",", "=", U+0000, a lone surrogate): set() and
// setOwn() keep them in memory with one line each; the writer leaves their entries
// out at any depth, with one line naming the first, so that the text reads back with
// every other entry intact.

#include <MessageCapture.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

struct KeyRow
{
    const char* name;
    QString key;
    const char* quoted; // as the log lines name it
};

void PrintTo(const KeyRow& row, std::ostream* out)
{
    *out << row.name;
}

QString line(const char* text, const KeyRow& row)
{
    return QString::fromLatin1(text).arg(QString::fromUtf8(row.quoted));
}

const char kSetLine[] = "Error  set: the key %1 holds \",\", \"=\", U+0000 or a lone surrogate, which the text cannot "
                        "carry: marshal() leaves the entry out";
const char kSetOwnLine[] = "Error  setOwn: the key %1 holds \",\", \"=\", U+0000 or a lone surrogate, which the text "
                           "cannot carry: marshal() leaves the entry out";
const char kMarshalLine[]
    = "Error  marshal: left out 1 entry whose key the text cannot carry (\",\", \"=\", U+0000 or a "
      "lone surrogate), the first %1";

class UnstorableKey : public testing::TestWithParam<KeyRow>
{
};

TEST_P(UnstorableKey, StoredInMemoryWithOneLine)
{
    const KeyRow& row = GetParam();
    EXPECT_FALSE(ZEPDictionary::isStorableKey(row.key));
    const Ref settings = Ref::adopt(new ZEPDictionary);
    MessageCapture capture;
    settings->set(row.key, qint32(2));
    EXPECT_EQ(capture.take(), QStringList{line(kSetLine, row)});
    EXPECT_EQ(settings->keys(), QStringList{row.key});
    EXPECT_EQ((*settings->begin()).value.asLong(), 2);

    const Ref layer = Ref::adopt(new ZEPDictionary);
    layer->setOwn(row.key, qint32(2));
    EXPECT_EQ(capture.take(), QStringList{line(kSetOwnLine, row)});
}

TEST_P(UnstorableKey, LeftOutOfTheTextWithOneLine)
{
    const KeyRow& row = GetParam();
    MessageCapture capture;
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("after"), qint32(3));
    settings->set(QStringLiteral("before"), qint32(1));
    settings->set(row.key, qint32(2));
    capture.take();
    EXPECT_EQ(settings->marshal(), QStringLiteral("after=d3,before=d1"));
    EXPECT_EQ(capture.take(), QStringList{line(kMarshalLine, row)});
    EXPECT_TRUE(settings->marshalItem(row.key).isNull());
    EXPECT_EQ(capture.take(), QStringList{line(kMarshalLine, row)});
}

// Nested, such a key used to end the dictionary's text there (U+0000) or to break its
// items: the entries after it are kept, and the line gives the key path.
TEST_P(UnstorableKey, LeftOutOfANestedTextWhoseOtherEntriesReadBack)
{
    const KeyRow& row = GetParam();
    MessageCapture capture;
    const Ref inner = Ref::adopt(new ZEPDictionary);
    inner->set(QStringLiteral("after"), qint32(3));
    inner->set(QStringLiteral("before"), qint32(1));
    inner->set(row.key, qint32(2));
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("inner"), inner.get());
    settings->set(QStringLiteral("z"), qint32(4));
    capture.take();

    const QString text = settings->marshal();
    EXPECT_EQ(text, QStringLiteral("inner=iafter!3dd3!2cbefore!3dd1,z=d4"));
    EXPECT_EQ(
        capture.take(),
        QStringList{
            QString::fromLatin1(kMarshalLine).arg(QStringLiteral("\"inner\" > ") + QString::fromUtf8(row.quoted))});
    const Ref back = Ref::adopt(ZEPDictionary::unmarshal(text));
    EXPECT_EQ(back->getLong(QStringLiteral("inner.after")), 3);
    EXPECT_EQ(back->getLong(QStringLiteral("inner.before")), 1);
    EXPECT_EQ(back->getLong(QStringLiteral("z")), 4);
    EXPECT_EQ(back->marshal(), text);
    EXPECT_TRUE(capture.take().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnstorableKey,
    testing::Values(KeyRow{"comma", QStringLiteral("a,b"), "\"a,b\""},
                    KeyRow{"equalsSign", QStringLiteral("x=y"), "\"x=y\""},
                    // An INI group of a real setup.cfg.
                    KeyRow{"iniGroupWithComma", QStringLiteral("mypy-a.*,b.*"), "\"mypy-a.*,b.*\""},
                    KeyRow{"zero", QString::fromUtf16(u"a\u0000b", 3), "\"a\\u0000b\""},
                    KeyRow{"loneHighSurrogate", QString(QChar(0xD800)), "\"\\uD800\""},
                    KeyRow{"loneLowSurrogate", QString(QChar(0xDC00)) + QLatin1Char('x'), "\"\\uDC00x\""}),
    rowName);

TEST(StorableKey, EveryOtherKey)
{
    const QString keys[] = {
        QString(),
        QStringLiteral("a.b"),
        QStringLiteral("a b%1!#:"),
        QString::fromUtf8("caf\xc3\xa9"),
        QString::fromUtf8("\xf0\x9f\x98\x80"), // a surrogate pair
        QStringLiteral("line\nbreak"),
        QString(QChar(0xFEFF)) + QLatin1Char('k'),
    };
    for (const QString& key : keys) {
        EXPECT_TRUE(ZEPDictionary::isStorableKey(key)) << key.toStdString();
        MessageCapture capture;
        const Ref settings = Ref::adopt(new ZEPDictionary);
        settings->set(key, qint32(1));
        settings->setOwn(QStringLiteral("own"), qint32(2));
        const Ref back = Ref::adopt(ZEPDictionary::unmarshal(settings->marshal()));
        EXPECT_EQ(back->keys(), settings->keys());
        EXPECT_TRUE(capture.messages().isEmpty()) << capture.messages().join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
