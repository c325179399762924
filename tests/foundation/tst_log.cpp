// The diagnostic log as a Qt message handler receives it.

#include "MessageCapture.h"
#include "RowName.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each call is kept as a closure so that it runs inside the test body, once the capture exists;
// the parameter list itself is built before any test starts, when nothing would record the line.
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
    // Reads up to the first NUL, as for any C string, so a text with a NUL inside can't be made by
    // this helper alone.
    return QString::fromUtf8(text);
}

// A text being reported may hold a NUL; the line carries it and what follows.
QString withNul()
{
    // The NUL goes in as a QChar of its own, since u8("a\0%b") would end after the "a". The result
    // is four characters long: a, NUL, percent sign, b.
    return u8("a") + QChar(0) + u8("%b");
}

} // namespace

TEST_P(ZEPBaseLog, HandlerReceivesPidColonAndTheTextAtDebugLevel)
{
    // The capture has to exist before the call, or the line would go to whatever handler was
    // installed earlier.
    MessageCapture capture;
    GetParam().call();
    // Stops the test here unless exactly one line came, because first() on an empty list is
    // undefined.
    ASSERT_EQ(capture.raw().size(), 1);
    // Both sides become std::string, which keeps its length, so in the "nulInside" case the "%b"
    // after the NUL is compared too.
    EXPECT_EQ(capture.raw().first().toStdString(), (logPrefix() + GetParam().expected).toStdString());
    EXPECT_EQ(capture.types().first(), QtDebugMsg);
}

// The percent cases would come out changed, or read arguments that don't exist, if the text were
// used as a printf format or passed through QString::arg(). The error cases fix the blanks:
// without a code there are two after "Error", and an explicit code of 0 is still written, so an
// empty text gives "Error  " in the first form and "Error 0 " in the second.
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
                      LogCase{"nulInside", [] { ZEPBase::logDebug(withNul()); }, withNul()},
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
    // value(0) gives an empty string when nothing was captured, so a missing line shows up as a
    // mismatch and not as an invalid access.
    ASSERT_EQ(capture.raw().value(0).toStdString(), (logPrefix() + u8("parent")).toStdString());

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child starts with a copy of the parent's memory, captured "parent" line included.
        // Without this clear, value(0) would return that line and not the child's.
        capture.clear();
        ZEPBase::logDebug(u8("child"));
        // The prefix is asked for after the fork, in the child; one computed before it would carry
        // the parent's id.
        const QString expected = logPrefix() + u8("child");
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as the exit code. _exit() skips the exit handlers and stdio flushing,
        // which would otherwise repeat the parent's buffered output, and keeps the child from
        // running the remaining tests.
        _exit(capture.raw().value(0) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
    // fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's log line did not carry its own process id";
}

// ---------------------------------------------------------------------------
// The logging category

namespace {

// What a handler sees of each message: "<category>|<text>".
std::mutex s_seenMutex;
// A Qt message handler is a plain function with no user pointer, so its results have to go to a
// static. Access is under s_seenMutex, because Qt calls the handler on whichever thread logs.
QStringList s_seen;

void recordWithCategory(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard<std::mutex> locker(s_seenMutex);
    // The context's category may be null, and "(none)" then keeps the line readable and distinct
    // from "default|".
    s_seen.append(QString::fromUtf8(context.category ? context.category : "(none)") + QLatin1Char('|') + message);
}

// Installs the recording handler and a set of filter rules for its lifetime.
class CategoryCapture
{
public:
    // The handler goes in first, through the initializer list, and the list is emptied afterwards,
    // so a line that arrives between the two is dropped and seen() starts from nothing.
    explicit CategoryCapture(const QString& rules)
        : m_previous(qInstallMessageHandler(recordWithCategory))
    {
        std::lock_guard<std::mutex> locker(s_seenMutex);
        s_seen.clear();
        QLoggingCategory::setFilterRules(rules);
    }
    // The rules go back to an empty set, not to earlier ones, while the handler goes back to the
    // one found at construction. Captures that overlap must therefore be destroyed in reverse
    // order.
    ~CategoryCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
    }
    // A copy would put the old handler back twice, the first time while the original is still
    // recording.
    CategoryCapture(const CategoryCapture&) = delete;
    CategoryCapture& operator=(const CategoryCapture&) = delete;

    // Returns a copy made under the lock, so the caller can go through it while other messages are
    // still being recorded.
    QStringList seen() const
    {
        std::lock_guard<std::mutex> locker(s_seenMutex);
        return s_seen;
    }

private:
    QtMessageHandler m_previous;
};

// The libraryLines flag covers two lines at once, the debug one and the error one, since a rule is
// expected to pass or stop them together.
struct RuleCase
{
    const char* name;
    const char* rules;
    bool libraryLines;
    bool applicationLine;
};

void PrintTo(const RuleCase& row, std::ostream* out)
{
    *out << row.name;
}

class ZEPBaseLogCategory : public ::testing::TestWithParam<RuleCase>
{
};

} // namespace

// The library's lines, errors included, arrive in the category "zepbase" and follow
// its rules alone; the application's own qDebug follows the default category's.
TEST_P(ZEPBaseLogCategory, RulesForTheCategorySilenceOnlyTheLibrary)
{
    const RuleCase& row = GetParam();
    // Filled in the order in which the calls below log: library text, library error, application
    // line. The comparison is of the whole sequence, so order counts as well as presence.
    QStringList expected;
    if (row.libraryLines)
        expected << u8("zepbase|") + logPrefix() + u8("library 100%")
                 << u8("zepbase|") + logPrefix() + u8("Error 3 failed");
    if (row.applicationLine)
        expected << u8("default|application");

    // The rules have to be in force before the first line is logged, so the capture is made ahead
    // of the three calls.
    CategoryCapture capture(QString::fromUtf8(row.rules));
    ZEPBase::logDebug(u8("library 100%"));
    ZEPBase::logError(3, u8("failed"));
    qDebug("application");
    EXPECT_EQ(capture.seen().join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

// "zepbase.warning=false" changes nothing because the library logs its errors at debug level too.
// In the last case the later rule wins: "*.debug=false" turns both categories off, then
// "zepbase.debug=true" brings the library's two lines back, leaving the application line silent.
INSTANTIATE_TEST_SUITE_P(
    Rules, ZEPBaseLogCategory,
    ::testing::Values(RuleCase{"none", "", true, true}, RuleCase{"libraryOff", "zepbase.debug=false", false, true},
                      RuleCase{"libraryOffEveryLevel", "zepbase=false", false, true},
                      RuleCase{"applicationOff", "default.debug=false", true, false},
                      RuleCase{"libraryWarningsOff", "zepbase.warning=false", true, true},
                      RuleCase{"allOffLibraryBackOn", "*.debug=false\nzepbase.debug=true", true, false}),
    rowName);

// The rule given in the environment, as an application's user sets it, is in force
// from the start: a child process logs a library line and an application line
// through Qt's default handler, whose pattern shows each line's category.
TEST(ZEPBaseLogCategoryEnvironment, QtLoggingRulesSilencesOnlyTheLibrary)
{
    // The empty rule is the control run: it shows that the child does write both lines when
    // nothing filters them.
    for (const char* rules : {"", "zepbase.debug=false"}) {
        SCOPED_TRACE(rules);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set even when empty, so that a rule in the environment of the test run itself is not
        // inherited by the child.
        environment.insert(u8("QT_LOGGING_RULES"), u8(rules));
        environment.insert(u8("QT_MESSAGE_PATTERN"), u8("%{category}|%{message}"));
        child.setProcessEnvironment(environment);
        child.setProgram(QString::fromUtf8(ZEPBASE_COUNTER_CHILD));
        child.setArguments({u8("log")});
        child.start();
        ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
        // Has to be read while the child is known to be running, since QProcess reports 0 once it
        // has finished.
        const qint64 pid = child.processId();
        ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
        ASSERT_EQ(child.exitCode(), 0);

        QString expected;
        // With the empty rule and a child of id 4242 the line is "zepbase|4242:library line".
        if (*rules == '\0')
            expected += u8("zepbase|") + QString::number(pid) + u8(":library line\n");
        expected += u8("default|application line\n");
        // The whole of standard error is compared, so any additional line from the child fails the
        // test as well.
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardError()).toStdString(), expected.toStdString());
    }
}
