/*
 * Runs the tool in the case folder and compares the result with what a test row expects.
 * expectRun() checks the outcome first, then passes each stream to expectStream(), which picks the
 * comparison by form and loads expected files through caseFile().
 */
#include "ZepdumpCase.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <string>

ToolRun runZepdump(const QStringList& arguments, const QByteArray& input)
{
    return runTool(QStringLiteral(ZEPDUMP_PATH), arguments, input, QStringLiteral(ZEPDUMP_CASES_DIR));
}

QByteArray caseFile(const QString& path)
{
    QFile file(QDir(QStringLiteral(ZEPDUMP_CASES_DIR)).filePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        // Marks the test failed but lets it go on with empty contents.
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return QByteArray();
    }
    return file.readAll();
}

void expectStream(const char* stream, const QByteArray& actual, const Expected& expected)
{
    switch (expected.form) {
    case Expected::Form::Exact:
        EXPECT_EQ(actual.toStdString(), expected.text.toStdString()) << stream;
        break;
    case Expected::Form::File:
        EXPECT_EQ(actual.toStdString(), caseFile(QString::fromUtf8(expected.text)).toStdString())
            << stream << " differs from " << expected.text.constData();
        break;
    case Expected::Form::Pattern: {
        const QRegularExpression pattern(QString::fromUtf8(expected.text));
        // An invalid pattern would match nothing, so it is reported as such; the assertion leaves
        // only this function, and the caller continues.
        ASSERT_TRUE(pattern.isValid()) << expected.text.constData();
        EXPECT_TRUE(pattern.match(QString::fromUtf8(actual)).hasMatch())
            << stream << ":\n"
            << actual.toStdString() << "\ndoes not match: " << expected.text.constData();
        break;
    }
    }
}

void expectRun(const ToolRun& run, int exitCode, const Expected& out, const Expected& err)
{
    // An unfinished run has exit code -1 and perhaps partial output, so comparing further would
    // only bury the cause.
    ASSERT_TRUE(run.finished) << run.error.toStdString() << "\nstderr:\n" << run.err.toStdString();
    EXPECT_EQ(run.exitCode, exitCode) << "stderr:\n" << run.err.toStdString();
    expectStream("stdout", run.out, out);
    expectStream("stderr", run.err, err);
}
