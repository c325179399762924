/*
 * Runs one child process from start to end and sorts the outcome into not started, timed out,
 * crashed or finished; only the last sets finished and a real exit code.
 */
#include "ToolProcess.h"

#include <QtCore/QProcess>

ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QString& workingDirectory, const QProcessEnvironment& environment, bool mergeErrors)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(mergeErrors ? QProcess::MergedChannels : QProcess::SeparateChannels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted()) {
        run.error = QStringLiteral("did not start: ") + process.errorString();
        return run;
    }
    process.write(input);
    // Ends the child's standard input; a program that reads to the end would otherwise wait until
    // the time limit.
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(60000);
    // Read before the outcome is sorted, so a crashed or timed-out run still carries its partial
    // output.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (!ended) {
        process.kill();
        process.waitForFinished();
        run.error = QStringLiteral("still running after a minute");
    } else if (process.exitStatus() != QProcess::NormalExit) {
        run.error = QStringLiteral("crashed: ") + process.errorString();
    } else {
        run.finished = true;
        run.exitCode = process.exitCode();
    }
    return run;
}
