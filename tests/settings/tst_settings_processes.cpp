// ZEPSettings across processes: many writers at once lose nothing and no reader sees a
// partial file; a writer killed in the middle of a sync leaves the file whole and its
// lock to the next writer; changed() reaches another process.

#include "SettingsTestSupport.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPSettings.h>

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <memory>
#include <vector>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

const QString kChild = QStringLiteral(ZEPBASE_SETTINGS_CHILD);

// A child process of the test, killed if the test leaves it running.
class Child
{
public:
    explicit Child(const QStringList& arguments)
    {
        m_process.setProgram(kChild);
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool started() { return m_process.waitForStarted(); }
    // Waits for the next line of its output, at most `milliseconds`; null when none came.
    QString line(int milliseconds = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            const int left = milliseconds - int(clock.elapsed());
            if (left <= 0 || !m_process.waitForReadyRead(left))
                return m_process.canReadLine() ? line(0) : QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // True when it ended by itself with exit code 0 within `milliseconds`.
    bool succeeded(int milliseconds = 60000)
    {
        return m_process.waitForFinished(milliseconds) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    // SIGKILL, as a crash or the out-of-memory killer ends a process, and waits for it.
    void killNow()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// Runs a child to its end; true when it succeeded.
bool runChild(const QStringList& arguments)
{
    Child child(arguments);
    const bool ok = child.succeeded();
    EXPECT_TRUE(ok) << arguments.join(QLatin1Char(' ')).toStdString() << ": " << child.errors().toStdString();
    return ok;
}

class SettingsProcesses : public SettingsTest
{
};

} // namespace

// Every writer's last value of each of its own keys is in the final file, its keys of the
// shared group included; the readers, reading all the while, saw every file whole and no
// writer's round go back.
TEST_F(SettingsProcesses, ManyWritersAtOnceLoseNothing)
{
    constexpr int kWriters = 6;
    constexpr int kRounds = 120;
    std::vector<std::unique_ptr<Child>> readers;
    for (int i = 0; i < 2; ++i)
        readers.push_back(
            std::make_unique<Child>(QStringList{QStringLiteral("reader"), file, QString::number(kWriters)}));
    std::vector<std::unique_ptr<Child>> writers;
    for (int id = 0; id < kWriters; ++id) {
        writers.push_back(std::make_unique<Child>(
            QStringList{QStringLiteral("writer"), file, QString::number(id), QString::number(kRounds)}));
    }
    for (int id = 0; id < kWriters; ++id)
        EXPECT_TRUE(writers[std::size_t(id)]->succeeded())
            << "writer " << id << ": " << writers[std::size_t(id)]->errors().toStdString();
    ASSERT_TRUE(writeBytes(file + QLatin1String(".stop"), "stop"));
    for (auto& reader : readers) {
        EXPECT_TRUE(reader->succeeded()) << reader->errors().toStdString();
        EXPECT_GT(reader->line().toInt(), 0) << "a reader read nothing";
    }

    ZEPParseError error;
    const Ref written = ZEPDictionary::loadFromFile(file, &error);
    ASSERT_TRUE(written);
    EXPECT_EQ(error.kind, ZEPParseError::NoError);
    for (int id = 0; id < kWriters; ++id) {
        EXPECT_EQ(written->getLong(QStringLiteral("p%1.round").arg(id)), kRounds) << "writer " << id;
        EXPECT_EQ(written->getLong(QStringLiteral("counters.p%1").arg(id)), kRounds) << "writer " << id;
    }
    EXPECT_TRUE(written->getString(QStringLiteral("shared.last")).endsWith(QStringLiteral(":%1").arg(kRounds)))
        << "the last sync of all is a writer's last round";
    EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(".lock")));
}

TEST_F(SettingsProcesses, AWriterKilledInTheMiddleOfASyncLeavesTheFileWholeAndItsLockToTheNext)
{
    ASSERT_TRUE(runChild({QStringLiteral("set"), file, QStringLiteral("before"), QStringLiteral("kept")}));
    const QByteArray before = fileBytes(file);
    {
        Child hung({QStringLiteral("hang"), file});
        ASSERT_EQ(hung.line(), QLatin1String("locked"));
        hung.killNow();
    }
    EXPECT_EQ(fileBytes(file), before);
    ASSERT_TRUE(QFileInfo::exists(file + QLatin1String(".lock"))) << "the killed writer held no lock";

    // Taken over because its process is gone: the lock ages only after 30 seconds, and
    // sync() gives up on a live holder after 10.
    ZEPSettings next(file);
    next.setValue(QStringLiteral("after"), 1);
    QString error;
    ASSERT_TRUE(next.sync(&error)) << error.toStdString();
    EXPECT_EQ(ZEPDictionary::loadFromFile(file)->marshal(), QLatin1String("after=d1,before=hkept"));
    EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(".lock")));
}

TEST_F(SettingsProcesses, WritersKilledAtAnyMomentLeaveTheFileWhole)
{
    constexpr int kKeys = 20000;
    QRandomGenerator random(19);
    for (int kill = 0; kill < 8; ++kill) {
        {
            Child churning({QStringLiteral("churn"), file, QString::number(kKeys)});
            ASSERT_EQ(churning.line(), QLatin1String("writing"));
            QThread::msleep(random.bounded(5, 60));
            churning.killNow();
        }
        ZEPParseError error;
        const Ref written = ZEPDictionary::loadFromFile(file, &error);
        ASSERT_TRUE(written) << "after kill " << kill;
        EXPECT_EQ(error.kind, ZEPParseError::NoError) << "after kill " << kill;
        EXPECT_EQ(written->count(), kKeys) << "after kill " << kill;

        ZEPSettings next(file);
        next.setWatching(false);
        next.setValue(QStringLiteral("k0"), -kill);
        QString failure;
        ASSERT_TRUE(next.sync(&failure)) << "after kill " << kill << ": " << failure.toStdString();
    }
}

TEST_F(SettingsProcesses, ChangedArrivesInAnotherProcess)
{
    Child listener({QStringLiteral("listen"), file, QStringLiteral("3")});
    ASSERT_EQ(listener.line(), QLatin1String("listening"));
    ZEPSettings writer(file);
    writer.setAutoSync(false);
    writer.setWatching(false);

    writer.setValue(QStringLiteral("window.width"), 800);
    writer.setValue(QStringLiteral("theme"), QStringLiteral("dark"));
    ASSERT_TRUE(writer.sync());
    EXPECT_EQ(listener.line(kArrival), QLatin1String("theme window.width"));

    // Nothing is heard of a sync with nothing to write, nor of one that writes what
    // the file holds.
    ASSERT_TRUE(writer.sync());
    writer.setValue(QStringLiteral("theme"), QStringLiteral("dark"));
    ASSERT_TRUE(writer.sync());
    ASSERT_TRUE(runChild({QStringLiteral("sync"), file}));
    ASSERT_TRUE(runChild({QStringLiteral("resave"), file}));

    writer.remove(QStringLiteral("theme"));
    ASSERT_TRUE(writer.sync());
    EXPECT_EQ(listener.line(kArrival), QLatin1String("theme"));
    for (qint32 width = 801; width <= 802; ++width) {
        writer.setValue(QStringLiteral("window.width"), width);
        ASSERT_TRUE(writer.sync());
    }
    EXPECT_EQ(listener.line(kArrival), QLatin1String("window.width"));
    EXPECT_TRUE(listener.succeeded(kArrival));
}

TEST_F(SettingsProcesses, ChangedArrivesHereFromAnotherProcessAfterManySaves)
{
    ZEPSettings listener(file);
    listener.setAutoSync(false);
    ChangeLog log(listener);
    for (int round = 1; round <= 10; ++round) {
        ASSERT_TRUE(runChild({QStringLiteral("set"), file, QStringLiteral("round"), QString::number(round)}));
        ASSERT_TRUE(runEventsUntil([&] { return log.count() == round; }, kArrival))
            << "nothing heard of round " << round;
        EXPECT_EQ(log.emitted().last(), QStringList{QStringLiteral("round")});
        EXPECT_EQ(listener.value(QStringLiteral("round")), QString::number(round));
    }
    ASSERT_TRUE(runChild({QStringLiteral("sync"), file}));
    runEventsFor(300);
    EXPECT_EQ(log.count(), 10);
}
