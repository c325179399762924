// What the settings tests share (header-only): an application object and a fresh folder
// per test, the changed() signals an object emitted, and waits that run the event loop.

#ifndef ZEPBASE_TESTS_SETTINGSTESTSUPPORT_H
#define ZEPBASE_TESTS_SETTINGSTESTSUPPORT_H

#include <ApplicationObject.h>
#include <MessageCapture.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPSettings.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <ostream>

// Strings in test failures as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Every changed() that one ZEPSettings emits, in order.
class ChangeLog
{
public:
    explicit ChangeLog(ZEPSettings& settings)
    {
        QObject::connect(&settings, &ZEPSettings::changed, &m_context,
                         [this](const QStringList& paths) { m_emitted.append(paths); });
    }
    const QList<QStringList>& emitted() const { return m_emitted; }
    // The paths of every emission so far, in order.
    QStringList paths() const
    {
        QStringList all;
        for (const QStringList& paths : m_emitted)
            all += paths;
        return all;
    }
    qsizetype count() const { return m_emitted.size(); }
    void clear() { m_emitted.clear(); }

private:
    QObject m_context;
    QList<QStringList> m_emitted;
};

// How long a write may take to reach a watcher, here or in another process: it arrives
// within some 50 ms, but a machine busy with the rest of the suite can delay any process
// by seconds.
constexpr int kArrival = 5000;

// Runs the event loop until `done()` holds or `milliseconds` have passed; done()'s answer.
template <typename Done>
bool runEventsUntil(Done done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Runs the event loop for `milliseconds`.
inline void runEventsFor(int milliseconds)
{
    runEventsUntil([] { return false; }, milliseconds);
}

// The file's bytes; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An application object (for the event loop, the timers and the watcher) and a fresh
// folder for each test; the library's log is kept, not printed.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    ApplicationObject application;
    MessageCapture messages;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("app.settings"));
};

#endif // ZEPBASE_TESTS_SETTINGSTESTSUPPORT_H
