// The console examples of docs/zepdump.md, run against the built tool: a fenced
// ```console block right after a line "<!-- example: Name -->". Its "$ " lines run as
// one sh script in a scratch directory, where "zepdump" runs the built tool (whatever
// name the build gave its file) and stderr is merged into stdout; the block's other
// lines are the output it must give, exactly.

#include "ToolProcess.h"

#include <RowName.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>

#include <string>
#include <vector>

namespace {

struct ConsoleExample
{
    std::string name;
    // The guide's line of the block's first line, for failures.
    int line;
    QByteArray script;
    QByteArray output;
};

void PrintTo(const ConsoleExample& example, std::ostream* os)
{
    *os << example.name;
}

std::vector<ConsoleExample> consoleExamples()
{
    std::vector<ConsoleExample> examples;
    QFile guide(QStringLiteral(ZEPDUMP_GUIDE));
    if (!guide.open(QIODevice::ReadOnly))
        return examples;
    const QList<QByteArray> lines = guide.readAll().split('\n');
    const QByteArray marker = "<!-- example: ";
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith(marker) || lines.at(i + 1) != "```console")
            continue;
        ConsoleExample example;
        example.name = lines.at(i).mid(marker.size()).split(' ').value(0).toStdString();
        example.line = i + 3;
        for (i += 2; i < lines.size() && lines.at(i) != "```"; ++i) {
            if (lines.at(i).startsWith("$ "))
                example.script += lines.at(i).mid(2) + '\n';
            else
                example.output += lines.at(i) + '\n';
        }
        examples.push_back(example);
    }
    return examples;
}

class ConsoleExamples : public ::testing::TestWithParam<ConsoleExample>
{
};

TEST_P(ConsoleExamples, OutputAsShown)
{
    const ConsoleExample& example = GetParam();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString script = QStringLiteral("zepdump() { '") + QStringLiteral(ZEPDUMP_PATH)
        + QStringLiteral("' \"$@\"; }\n") + QString::fromUtf8(example.script);
    const ToolRun run = runTool(QStringLiteral("sh"), {QStringLiteral("-c"), script}, QByteArray(), scratch.path(),
                                QProcessEnvironment::systemEnvironment(), true);
    ASSERT_TRUE(run.finished) << run.error.toStdString();
    EXPECT_EQ(run.out.toStdString(), example.output.toStdString())
        << ZEPDUMP_GUIDE << ":" << example.line << ": console example " << example.name;
}

INSTANTIATE_TEST_SUITE_P(ZepdumpGuide, ConsoleExamples, ::testing::ValuesIn(consoleExamples()), rowName);

} // namespace
