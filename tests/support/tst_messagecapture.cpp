// The log capture that the tests, the fuzz targets and the benchmarks share.

#include "MessageCapture.h"

#include <zepbase/ZEPBase.h>

#include <gtest/gtest.h>

namespace {

std::string joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('|')).toStdString();
}

} // namespace

// Only this process's "<pid>:" comes off: a line of someone else that has a colon
// (Qt's own warnings do) stays whole, and a colon inside the library's text stays.
TEST(MessageCapture, TakeHandsOverTheLinesSinceTheLastTakeWithoutTheLibraryPrefix)
{
    MessageCapture capture;
    ZEPBase::logDebug(QStringLiteral("key: value"));
    qWarning("QString::arg: Argument missing");
    ZEPBase::logDebug(QString());

    EXPECT_EQ(joined(capture.take()), "key: value|QString::arg: Argument missing|");
    EXPECT_TRUE(capture.raw().isEmpty());
    EXPECT_TRUE(capture.types().isEmpty());

    ZEPBase::logError(QStringLiteral("again"));
    EXPECT_EQ(joined(capture.take()), "Error  again");
    EXPECT_TRUE(capture.take().isEmpty());
}

// A discarding capture inside a keeping one drops its lines and, when it ends, hands
// the log back to the keeping one.
TEST(MessageCapture, DiscardKeepsNothingAndRestoresThePreviousHandler)
{
    MessageCapture outer;
    {
        const MessageCapture silent(MessageCapture::Discard);
        ZEPBase::logDebug(QStringLiteral("dropped"));
        EXPECT_TRUE(silent.raw().isEmpty());
    }
    ZEPBase::logDebug(QStringLiteral("after"));
    EXPECT_EQ(joined(outer.messages()), "after");
    EXPECT_EQ(outer.raw().value(0), logPrefix() + QStringLiteral("after"));
}
