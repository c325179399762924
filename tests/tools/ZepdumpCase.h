// What the zepdump tests expect of one run of the built tool, and the check that
// compares a run with it.

#ifndef ZEPBASE_TESTS_ZEPDUMPCASE_H
#define ZEPBASE_TESTS_ZEPDUMPCASE_H

#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One output stream as expected: exactly some text, exactly a file's contents (a
// path relative to tests/tools), or text matching a regular expression somewhere.
struct Expected
{
    enum class Form { Exact, File, Pattern };
    Form form;
    QByteArray text;
};

inline Expected exact(const QByteArray& text)
{
    return {Expected::Form::Exact, text};
}

inline Expected fileContents(const char* path)
{
    return {Expected::Form::File, path};
}

inline Expected matches(const char* pattern)
{
    return {Expected::Form::Pattern, pattern};
}

// Nothing written at all.
inline Expected nothing()
{
    return exact(QByteArray());
}

// The built tool, run in tests/tools so that the file names in its messages are
// the same on every machine.
ToolRun runZepdump(const QStringList& arguments, const QByteArray& input = QByteArray());

// The contents of a file under tests/tools.
QByteArray caseFile(const QString& path);

// Checks one stream against what is expected of it; `stream` names it in failures.
void expectStream(const char* stream, const QByteArray& actual, const Expected& expected);

// Checks that a run finished with `exitCode` and wrote `out` and `err`.
void expectRun(const ToolRun& run, int exitCode, const Expected& out, const Expected& err);

#endif // ZEPBASE_TESTS_ZEPDUMPCASE_H
