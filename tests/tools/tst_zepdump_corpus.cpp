// The round-trip corpus of zepdump claims to hold texts that the library itself
// writes. This pins that claim: each text reads without a log line, and writing
// the dictionary read from it gives the same text back.

#include "MessageCapture.h"

#include <zepbase/ZEPDictionary.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

TEST(ZepdumpCorpus, TextsAreWhatTheLibraryWrites)
{
    const QDir dir(QStringLiteral(ZEPDUMP_CORPUS_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 2) << "no corpus in " << ZEPDUMP_CORPUS_DIR;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes.endsWith('\n'));
        bytes.chop(1);
        // A leading "a" keeps a byte-order mark that Qt 5's decoder would drop.
        const QString text = QString::fromUtf8("a" + bytes).mid(1);

        MessageCapture capture;
        ZEPDictionary* dictionary = ZEPDictionary::unmarshal(text);
        EXPECT_EQ(dictionary->marshal(), text);
        dictionary->release();
        EXPECT_EQ(capture.messages(), QStringList());
    }
}
