// saveToFile(): the text and one line break, atomically; a save that fails for any
// reason leaves the old file as it was.

#include <LiveObjects.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QTemporaryDir>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using Ref = ZEPRef<ZEPDictionary>;

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList filesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A dictionary whose text is far larger than any write buffer, so that a write is under
// way when the file size limit of the tests below stops it.
Ref makeLargeSettings()
{
    Ref settings = Ref::adopt(new ZEPDictionary);
    for (int i = 0; i < 20000; ++i)
        settings->set(QStringLiteral("key%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("value %1").arg(i));
    return settings;
}

class SaveToFile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        path = directory.filePath(QStringLiteral("settings.txt"));
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldText);
        old.close();
    }

    void expectOldFileIntact() const { EXPECT_EQ(contentsOf(path), oldText); }

    const QByteArray oldText = "old=hcontents\n";
    QTemporaryDir directory;
    QString path;
};

TEST_F(SaveToFile, WritesTheTextAndOneLineBreakAsUtf8)
{
    const Ref settings
        = Ref::adopt(ZEPDictionary::unmarshal(QString::fromUtf8("name=hCaf!c3!a9,k\xc3\xa9y=d1,size=d3")));
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(settings->saveToFile(path, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(contentsOf(path), settings->marshal().toUtf8() + '\n');
    EXPECT_EQ(filesIn(directory.path()), QStringList{QStringLiteral("settings.txt")});

    const Ref empty = Ref::adopt(new ZEPDictionary);
    ASSERT_TRUE(empty->saveToFile(path));
    EXPECT_EQ(contentsOf(path), QByteArray("\n"));
}

TEST_F(SaveToFile, FailuresReportAndLeaveTheOldFile)
{
    const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("new=d1")));
    const struct
    {
        const char* name;
        QString target;
    } rows[] = {
        {"folder missing", directory.filePath(QStringLiteral("missing/settings.txt"))},
        {"target is a folder", directory.path()},
        {"empty path", QString()},
    };
    for (const auto& row : rows) {
        QString error;
        EXPECT_FALSE(settings->saveToFile(row.target, &error)) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
        EXPECT_FALSE(settings->saveToFile(row.target)) << row.name;
    }
    expectOldFileIntact();
    EXPECT_EQ(filesIn(directory.path()), QStringList{QStringLiteral("settings.txt")});
}

#if defined(Q_OS_UNIX)

// Run in a child process: they change its user, its limits and its signals.
class SaveToFileDeathTest : public SaveToFile
{
};

TEST_F(SaveToFileDeathTest, ReadOnlyFolder)
{
    const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("new=d1")));
    // Readable by anyone on the way down, the folder itself read-only. Permissions do
    // not bind root, so a child running as root drops to an unprivileged user first.
    ASSERT_TRUE(QFile::setPermissions(directory.path(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
    const auto saveAsAnyUser = [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        QString error;
        const bool saved = settings->saveToFile(path, &error);
        _exit(saved ? 1 : error.isEmpty() ? 3 : 0);
    };
    EXPECT_EXIT(saveAsAnyUser(), testing::ExitedWithCode(0), "");
    QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    expectOldFileIntact();
    EXPECT_EQ(filesIn(directory.path()), QStringList{QStringLiteral("settings.txt")});
}

// Past 64 KiB the kernel stops a write: by default it kills the process with SIGXFSZ,
// in the middle of writing the temporary file; with the signal ignored the write fails
// (EFBIG) instead, as on a full disk.
void saveWithFileSizeLimit(const ZEPDictionary& settings, const QString& path, bool ignoreSignal)
{
    if (ignoreSignal)
        std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    QString error;
    const bool saved = settings.saveToFile(path, &error);
    _exit(saved ? 1 : error.isEmpty() ? 3 : 0);
}

TEST_F(SaveToFileDeathTest, ProcessKilledDuringTheWrite)
{
    const Ref settings = makeLargeSettings();
    EXPECT_EXIT(saveWithFileSizeLimit(*settings, path, false), testing::KilledBySignal(SIGXFSZ), "");
    expectOldFileIntact();
}

TEST_F(SaveToFileDeathTest, WriteFailingPartWay)
{
    const Ref settings = makeLargeSettings();
    EXPECT_EXIT(saveWithFileSizeLimit(*settings, path, true), testing::ExitedWithCode(0), "");
    expectOldFileIntact();
    // The temporary file is removed too.
    EXPECT_EQ(filesIn(directory.path()), QStringList{QStringLiteral("settings.txt")});
}

#endif

} // namespace
