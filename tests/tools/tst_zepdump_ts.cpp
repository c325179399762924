// `zepdump ts` against Qt's translation tools: what it writes is what lconvert writes
// of it, and lrelease compiles it into a file that translates the texts as they were
// read, escapes and control characters included.

#include "ZepdumpCase.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file. The
    // comparisons with the expected text are what catch a missing output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(TranslationSource, QtsToolsReadWhatItWrites)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString written = scratch.filePath(QStringLiteral("data.ts"));
    expectRun(
        runZepdump({QStringLiteral("ts"), QStringLiteral("-o"), written, QStringLiteral("inputs/translatable.txt")}), 0,
        nothing(), nothing());
    const QByteArray ts = readFile(written);
    EXPECT_EQ(ts, caseFile(QStringLiteral("expected/translatable.ts")));

    const QString converted = scratch.filePath(QStringLiteral("converted.ts"));
    const ToolRun lconvert
        = runTool(QStringLiteral(ZEPBASE_LCONVERT), {QStringLiteral("-i"), written, QStringLiteral("-o"), converted},
                  QByteArray(), scratch.path());
    ASSERT_TRUE(lconvert.finished) << lconvert.error.toStdString();
    ASSERT_EQ(lconvert.exitCode, 0) << lconvert.err.toStdString();
    // lconvert parses the file and writes it anew, so byte equality shows that layout, escapes and
    // entry order are already the ones Qt's own writer uses.
    EXPECT_EQ(readFile(converted), ts);

    // Translated by hand, as a translator would, then compiled.
    QByteArray translated = ts;
    // Replaces each empty translation in one call, so the entries filled here share the text
    // "(de)". The lookups below therefore show that an entry was found under its key, not which
    // entry it was.
    translated.replace("<translation type=\"unfinished\"></translation>", "<translation>(de)</translation>");
    const QString source = scratch.filePath(QStringLiteral("translated.ts"));
    const QString compiled = scratch.filePath(QStringLiteral("translated.qm"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(translated);
    // Closing flushes the buffered text to disk, which has to happen before lrelease opens the
    // file from its own process.
    file.close();
    const ToolRun lrelease
        = runTool(QStringLiteral(ZEPBASE_LRELEASE),
                  {QStringLiteral("-silent"), source, QStringLiteral("-qm"), compiled}, QByteArray(), scratch.path());
    ASSERT_TRUE(lrelease.finished) << lrelease.error.toStdString();
    ASSERT_EQ(lrelease.exitCode, 0) << lrelease.err.toStdString();
    QTranslator translator;
    ASSERT_TRUE(translator.load(compiled));
    EXPECT_EQ(translator.translate("Settings", "<b>Fish & \"chips\"</b>", "it's"), QStringLiteral("(de)"));
    EXPECT_EQ(translator.translate("Caf\xc3\xa9", "Caf\xc3\xa9 au lait", ""), QStringLiteral("(de)"));
    // XML 1.0 has no way to carry the character \a, not even as a character reference, so this
    // lookup succeeds only if an escape of the ts format brought it through.
    EXPECT_EQ(translator.translate("Menu", "Ring\a!", ""), QStringLiteral("(de)"));
    EXPECT_EQ(translator.translate("Menu", "Tab\there", ""), QStringLiteral("(de)"));
    EXPECT_EQ(translator.translate("Menu", "Open", "verb"), QStringLiteral("(de)"));
    EXPECT_TRUE(translator.translate("Settings", "", "").isNull()) << "an empty source text is not written";
}
