// Runs a program for a test and keeps what it wrote, so that a table of command
// lines can check exit codes and output without a shell in between.

#ifndef ZEPBASE_TESTS_TOOLPROCESS_H
#define ZEPBASE_TESTS_TOOLPROCESS_H

#include <QtCore/QByteArray>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct ToolRun
{
    // False when the program did not start, crashed or outlived the time limit;
    // `error` then says which.
    bool finished = false;
    QString error;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments` in `workingDirectory` and `environment`, `input` on
// its standard input, and waits for it (a minute at most). With `mergeErrors` the
// standard error stream goes into `out`, in the order written.
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QString& workingDirectory,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                bool mergeErrors = false);

#endif // ZEPBASE_TESTS_TOOLPROCESS_H
