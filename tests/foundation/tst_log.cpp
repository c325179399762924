// The diagnostic log as a Qt message handler receives it.

#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct LogCase
{
    const char* name;
    std::function<void()> call;
    QString expected; // what follows "<pid>:"
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LogCase& row, std::ostream* out)
{
    *out << row.name;
}

class ZEPBaseLog : public ::testing::TestWithParam<LogCase>
{
};

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_P(ZEPBaseLog, HandlerReceivesPidColonAndTheTextAtDebugLevel)
{
    MessageCapture capture;
    GetParam().call();
    ASSERT_EQ(capture.raw().size(), 1);
    EXPECT_EQ(capture.raw().first().toStdString(), (logPrefix() + GetParam().expected).toStdString());
    EXPECT_EQ(capture.types().first(), QtDebugMsg);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ZEPBaseLog,
    ::testing::Values(LogCase{"plain", [] { ZEPBase::logDebug(u8("hello")); }, u8("hello")},
                      LogCase{"empty", [] { ZEPBase::logDebug(QString()); }, QString()},
                      LogCase{"onePercent", [] { ZEPBase::logDebug(u8("100% done")); }, u8("100% done")},
                      LogCase{"percentAtEnds", [] { ZEPBase::logDebug(u8("%x%")); }, u8("%x%")},
                      LogCase{"doublePercent", [] { ZEPBase::logDebug(u8("50%% off")); }, u8("50%% off")},
                      LogCase{"formatDirectives", [] { ZEPBase::logDebug(u8("%s %n %d %p %ls")); },
                              u8("%s %n %d %p %ls")},
                      LogCase{"argPlaceholders", [] { ZEPBase::logDebug(u8("%1:%2 %3")); }, u8("%1:%2 %3")},
                      LogCase{"nonAscii", [] { ZEPBase::logDebug(u8("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")); },
                              u8("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")},
                      LogCase{"lines", [] { ZEPBase::logDebug(u8("a\nb")); }, u8("a\nb")},
                      LogCase{"errorTwoBlanks", [] { ZEPBase::logError(u8("bad thing")); }, u8("Error  bad thing")},
                      LogCase{"errorEmpty", [] { ZEPBase::logError(QString()); }, u8("Error  ")},
                      LogCase{"errorPercent", [] { ZEPBase::logError(u8("at 5%s")); }, u8("Error  at 5%s")},
                      LogCase{"errorCode", [] { ZEPBase::logError(7, u8("bad thing")); }, u8("Error 7 bad thing")},
                      LogCase{"errorCodeZero", [] { ZEPBase::logError(0, QString()); }, u8("Error 0 ")},
                      LogCase{"errorCodeNegative", [] { ZEPBase::logError(-12, u8("m")); }, u8("Error -12 m")},
                      LogCase{"errorCodeMin", [] { ZEPBase::logError(std::numeric_limits<qint32>::min(), u8("m%")); },
                              u8("Error -2147483648 m%")}),
    rowName);

// The process id in the prefix is the logging process's own, also in a child made by
// fork() after the parent has logged.
TEST(ZEPBaseLogFork, ChildLogsItsOwnProcessId)
{
    MessageCapture capture;
    ZEPBase::logDebug(u8("parent"));
    ASSERT_EQ(capture.raw().value(0).toStdString(), (logPrefix() + u8("parent")).toStdString());

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        capture.clear();
        ZEPBase::logDebug(u8("child"));
        const QString expected = logPrefix() + u8("child");
        _exit(capture.raw().value(0) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's log line did not carry its own process id";
}
