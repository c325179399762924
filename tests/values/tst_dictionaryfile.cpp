// saveToFile(): the text and one line break, atomically; a save that fails for any
// reason leaves the old file as it was and says why; what is not a regular file, and a
// symbolic link that another user planted, is refused; a file replaced keeps its owner,
// group and mode. loadFromFile(): what saveToFile() wrote, or an editor left, read back;
// a file that cannot be read, is too large, or changes while it is read, and the first
// problem in it, reported.

#include <LiveObjects.h>
#include <ProcessStatus.h>
#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <utility>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sched.h>
#include <sys/mount.h>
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
        const char* error; // nullptr: whatever the system says
    } rows[] = {
        {"folder missing", directory.filePath(QStringLiteral("missing/settings.txt")), nullptr},
        {"target is a folder", directory.path(), "not a regular file"},
        {"empty path", QString(), nullptr},
        {"path holding U+0000", path + QChar(0) + QStringLiteral("x"), "not a file name"},
    };
    for (const auto& row : rows) {
        QString error;
        EXPECT_FALSE(settings->saveToFile(row.target, &error)) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
        if (row.error) {
            EXPECT_EQ(error, QString::fromLatin1(row.error)) << row.name;
        }
        EXPECT_FALSE(settings->saveToFile(row.target)) << row.name;
    }
    expectOldFileIntact();
    EXPECT_EQ(filesIn(directory.path()), QStringList{QStringLiteral("settings.txt")});
}

// An entry whose key the text cannot carry, at any depth, refuses the whole save: the
// entry would be lost, or (a ",") take other entries with it.
TEST_F(SaveToFile, AKeyTheTextCannotCarryRefusesTheSave)
{
    const struct
    {
        const char* name;
        const char* path; // for setOwn()
        const char* error;
    } rows[] = {
        {"comma", "a,b", "the key \"a,b\" holds \",\", \"=\", U+0000 or a lone surrogate, which the text cannot carry"},
        {"equals sign", "x=y",
         "the key \"x=y\" holds \",\", \"=\", U+0000 or a lone surrogate, which the text cannot carry"},
        {"nested", "window.a,b",
         "the key \"window\" > \"a,b\" holds \",\", \"=\", U+0000 or a lone surrogate, which the text cannot carry"},
    };
    for (const auto& row : rows) {
        const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("new=d1")));
        settings->setOwn(QString::fromLatin1(row.path), qint32(1));
        QString error;
        EXPECT_FALSE(settings->saveToFile(path, &error)) << row.name;
        EXPECT_EQ(error, QString::fromLatin1(row.error)) << row.name;
    }
    expectOldFileIntact();
    EXPECT_EQ(filesIn(directory.path()), QStringList{QStringLiteral("settings.txt")});
}

// A text whose first key starts with U+FEFF: the file starts with a byte-order mark
// of its own, which loading takes off, and the key's comes back.
TEST_F(SaveToFile, ALeadingByteOrderMarkOfTheTextSurvives)
{
    const Ref settings = Ref::adopt(new ZEPDictionary);
    settings->set(QString(QChar(0xFEFF)) + QStringLiteral("first"), qint32(1));
    ASSERT_TRUE(settings->saveToFile(path));
    EXPECT_EQ(contentsOf(path),
              QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                         "first=d1\n"));
    ZEPParseError error;
    const Ref back = ZEPDictionary::loadFromFile(path, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(error.kind, ZEPParseError::NoError);
    EXPECT_EQ(back->marshal(), settings->marshal());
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

// The error names the cause the system gives, not "Unknown error": past the file size
// limit, EFBIG; on a full disk (a tmpfs of 64 KiB, mounted in a mount namespace of the
// child's own, as root), ENOSPC.
void saveAndCompareError(const ZEPDictionary& settings, const QString& path, int expected)
{
    QString error;
    if (settings.saveToFile(path, &error))
        _exit(1);
    _exit(error == QString::fromLocal8Bit(std::strerror(expected)) ? 0 : 3);
}

TEST_F(SaveToFileDeathTest, PastTheFileSizeLimitTheErrorNamesTheCause)
{
    const Ref settings = makeLargeSettings();
    const auto save = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        saveAndCompareError(*settings, path, EFBIG);
    };
    EXPECT_EXIT(save(), testing::ExitedWithCode(0), "");
    expectOldFileIntact();
}

#if defined(Q_OS_LINUX)
TEST_F(SaveToFileDeathTest, OnAFullDiskTheErrorNamesTheCause)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const Ref settings = makeLargeSettings();
    const QString mountPoint = directory.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const auto save = [&] {
        // Exit 4: no mount namespace or no tmpfs here; the test then says so.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
            _exit(4);
        saveAndCompareError(*settings, mountPoint + QStringLiteral("/settings.txt"), ENOSPC);
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        save();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4)
        GTEST_SKIP() << "no mount namespace or tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// Files that are not regular: a save would replace a pipe or a device with a regular
// file (or write into it) and report success.
TEST_F(SaveToFile, APipeOrADeviceIsRefused)
{
    const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("new=d1")));
    const QString pipe = directory.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QStringList targets{pipe};
    // A device of its own, the same as /dev/null, so that a failure breaks nothing else.
    const QString device = directory.filePath(QStringLiteral("null"));
    if (geteuid() == 0 && mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets << device;
    for (const QString& target : std::as_const(targets)) {
        QString error;
        EXPECT_FALSE(settings->saveToFile(target, &error)) << target.toStdString();
        EXPECT_EQ(error, QStringLiteral("not a regular file"));
        struct stat status;
        ASSERT_EQ(lstat(QFile::encodeName(target).constData(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode)) << target.toStdString();
    }
    expectOldFileIntact();
}

// The uid and gid of "nobody", for the tests that need a second user; false when the
// tests do not run as root (which alone may hand a file to another user) or there is
// no such user.
bool secondUser(uid_t* user, gid_t* group)
{
    const passwd* entry = getpwnam("nobody");
    if (geteuid() != 0 || !entry || entry->pw_uid == 0)
        return false;
    *user = entry->pw_uid;
    *group = entry->pw_gid;
    return true;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

struct LinkRow
{
    const char* name;
    bool linkOwnedByTheSecondUser;
    bool folderOwnedByTheSecondUser;
    bool followed;
};

void PrintTo(const LinkRow& row, std::ostream* out)
{
    *out << row.name;
}

// A symbolic link at the path, to a file elsewhere, in a sticky folder that everyone
// may write to: followed only when its owner is the caller or the folder's owner, as
// the kernel's protected_symlinks rule has it (whatever the kernel's setting here).
class SaveThroughALink : public testing::TestWithParam<LinkRow>
{
};

TEST_P(SaveThroughALink, FollowedOnlyWhereTheRuleAllows)
{
    const LinkRow& row = GetParam();
    uid_t nobody = 0;
    gid_t nobodyGroup = 0;
    if ((row.linkOwnedByTheSecondUser || row.folderOwnedByTheSecondUser) && !secondUser(&nobody, &nobodyGroup))
        GTEST_SKIP() << "needs root and the user nobody";
    QTemporaryDir directory;
    const QString shared = directory.filePath(QStringLiteral("shared"));
    const QString elsewhere = directory.filePath(QStringLiteral("elsewhere.txt"));
    const QString link = shared + QStringLiteral("/settings.txt");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(chmod(native(directory.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(native(shared).constData(), 01777), 0);
    if (row.folderOwnedByTheSecondUser) {
        ASSERT_EQ(chown(native(shared).constData(), nobody, nobodyGroup), 0);
    }
    QFile old(elsewhere);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old=hcontents\n");
    old.close();
    ASSERT_EQ(symlink(native(elsewhere).constData(), native(link).constData()), 0);
    if (row.linkOwnedByTheSecondUser) {
        ASSERT_EQ(lchown(native(link).constData(), nobody, nobodyGroup), 0);
    }

    const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("new=d1")));
    QString error;
    EXPECT_EQ(settings->saveToFile(link, &error), row.followed);
    EXPECT_EQ(contentsOf(elsewhere), row.followed ? QByteArray("new=d1\n") : QByteArray("old=hcontents\n"));
    if (!row.followed) {
        EXPECT_EQ(error, QStringLiteral("a symbolic link that neither the caller nor the owner of its folder owns"));
    }
    // The link stays a link, and nothing else is left in the folder.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(filesIn(shared), QStringList{QStringLiteral("settings.txt")});
}

INSTANTIATE_TEST_SUITE_P(Table, SaveThroughALink,
                         testing::Values(LinkRow{"theCallersOwnLink", false, false, true},
                                         LinkRow{"plantedByAnotherUser", true, false, false},
                                         LinkRow{"theFolderOwnersLink", true, true, true},
                                         LinkRow{"anotherUsersFolder", false, true, true}),
                         rowName);

TEST(SaveThroughALinkToNothing, DanglingLinksAndLoopsAreRefused)
{
    QTemporaryDir directory;
    const QString dangling = directory.filePath(QStringLiteral("dangling"));
    const QString loop = directory.filePath(QStringLiteral("loop"));
    const QString target = directory.filePath(QStringLiteral("created-elsewhere.txt"));
    ASSERT_EQ(symlink(native(target).constData(), native(dangling).constData()), 0);
    ASSERT_EQ(symlink("loop", native(loop).constData()), 0);
    const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("new=d1")));
    QString error;
    EXPECT_FALSE(settings->saveToFile(dangling, &error));
    EXPECT_EQ(error, QStringLiteral("a symbolic link to nothing"));
    EXPECT_FALSE(QFileInfo::exists(target)) << "no file is made where the link points";
    EXPECT_FALSE(settings->saveToFile(loop, &error));
    EXPECT_EQ(error, QStringLiteral("too many levels of symbolic links"));
    EXPECT_EQ(filesIn(directory.path()), (QStringList{QStringLiteral("dangling"), QStringLiteral("loop")}));
}

// Saved by root over another user's file: the file stays that user's, with its group
// and mode, so that its owner can still read it.
TEST_F(SaveToFile, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    uid_t nobody = 0;
    gid_t nobodyGroup = 0;
    const bool asRoot = secondUser(&nobody, &nobodyGroup);
    const uid_t owner = asRoot ? nobody : geteuid();
    const gid_t group = asRoot ? nobodyGroup : getegid();
    if (asRoot) {
        ASSERT_EQ(chown(native(path).constData(), owner, group), 0);
    }
    ASSERT_EQ(chmod(native(path).constData(), 0640), 0);
    const Ref settings = Ref::adopt(ZEPDictionary::unmarshal(QStringLiteral("new=d1")));
    QString error;
    ASSERT_TRUE(settings->saveToFile(path, &error)) << error.toStdString();
    struct stat status;
    ASSERT_EQ(stat(native(path).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(contentsOf(path), QByteArray("new=d1\n"));
}

#endif

// A file's bytes and what loadFromFile() reads from them.
struct LoadRow
{
    const char* name;
    QByteArray bytes;
    const char* text; // the dictionary's marshal()
    ZEPParseError::Kind kind;
    qsizetype offset;
    QStringList itemPath = {};
};

void PrintTo(const LoadRow& row, std::ostream* out)
{
    *out << row.name;
}

class LoadFromFile : public testing::TestWithParam<LoadRow>
{
};

TEST_P(LoadFromFile, ReadsTheTextOfTheFile)
{
    const LoadRow& row = GetParam();
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("settings.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(row.bytes);
    file.close();

    ZEPParseError error;
    error.kind = ZEPParseError::TooDeep; // stale: must be overwritten
    const Ref dictionary = ZEPDictionary::loadFromFile(path, &error);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->marshal(), QString::fromUtf8(row.text));
    EXPECT_EQ(error.kind, row.kind);
    EXPECT_EQ(error.offset, row.offset);
    EXPECT_EQ(error.itemPath, row.itemPath);
    EXPECT_EQ(ZEPDictionary::loadFromFile(path)->marshal(), QString::fromUtf8(row.text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadFromFile,
    testing::Values(LoadRow{"lineFeed", "a=d1,s=hx\n", "a=d1,s=hx", ZEPParseError::NoError, -1},
                    LoadRow{"carriageReturnLineFeed", "a=d1,s=hx\r\n", "a=d1,s=hx", ZEPParseError::NoError, -1},
                    LoadRow{"noLineBreak", "a=d1,s=hx", "a=d1,s=hx", ZEPParseError::NoError, -1},
                    // Only one line break is taken: the next one is the value's own, a
                    // character that the writer escapes.
                    LoadRow{"twoLineBreaks", "s=hx\n\n", "s=hx!0a", ZEPParseError::Unescaped, 4, {QStringLiteral("s")}},
                    LoadRow{"emptyFile", "", "", ZEPParseError::NoError, -1},
                    LoadRow{"onlyALineBreak", "\n", "", ZEPParseError::NoError, -1},
                    LoadRow{"byteOrderMark",
                            "\xef\xbb\xbf"
                            "k=d1\n",
                            "k=d1", ZEPParseError::NoError, -1},
                    LoadRow{"utf8Key", "k\xc3\xa9=d1\n", "k\xc3\xa9=d1", ZEPParseError::NoError, -1},
                    // A zero byte does not end the text: the item after it is read.
                    LoadRow{"zeroByte", QByteArray("a=d1,\0,b=d2\n", 12), "a=d1,b=d2", ZEPParseError::NotAnItem, 5},
                    // The text's problems, placed in the text read.
                    LoadRow{"badNumber",
                            "n=d1,startCount=d4x,t=hOK\r\n",
                            "n=d1,startCount=d0,t=hOK",
                            ZEPParseError::BadNumber,
                            16,
                            {QStringLiteral("startCount")}},
                    LoadRow{"nestedBadEscape",
                            "k\xc3\xa9=ix!3dhab!21zz\n",
                            "k\xc3\xa9=ix!3dhab",
                            ZEPParseError::BadEscape,
                            11,
                            {QStringLiteral("k\u00e9"), QStringLiteral("x")}},
                    // The bytes that are not UTF-8 come first: the item they cut short
                    // (not an item now) follows from them.
                    LoadRow{"notUtf8", "k=d1,\xc3\xa9\xff=d2\n", "k=d1,\xc3\xa9\xef\xbf\xbd=d2", ZEPParseError::BadUtf8,
                            6},
                    LoadRow{"overlongUtf8", "k\xc0\xaf=d1", "k\xef\xbf\xbd\xef\xbf\xbd=d1", ZEPParseError::BadUtf8, 1},
                    LoadRow{"surrogateInUtf8", "k\xed\xa0\x80=d1", "k\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd=d1",
                            ZEPParseError::BadUtf8, 1},
                    LoadRow{"cutShortUtf8", "k=d1,x\xe2\x82", "k=d1", ZEPParseError::BadUtf8, 6}),
    rowName);

TEST_F(SaveToFile, WhatIsSavedLoadsBack)
{
    const Ref settings = makeLargeSettings();
    settings->setOwn(QStringLiteral("window.width"), qint32(800));
    ASSERT_TRUE(settings->saveToFile(path));
    ZEPParseError error;
    const Ref back = ZEPDictionary::loadFromFile(path, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(error.kind, ZEPParseError::NoError);
    EXPECT_EQ(back->marshal(), settings->marshal());
}

TEST(LoadFromFileUnreadable, NullAndReported)
{
    QTemporaryDir directory;
    QStringList paths{directory.filePath(QStringLiteral("missing.txt")), directory.path(), QString()};
#if defined(Q_OS_UNIX)
    // Neither a device nor a pipe is read: either could block or give bytes without end.
    paths << QStringLiteral("/dev/zero");
    const QString pipe = directory.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    paths << pipe;
#endif
    for (const QString& path : std::as_const(paths)) {
        ZEPParseError error;
        EXPECT_FALSE(ZEPDictionary::loadFromFile(path, &error)) << path.toStdString();
        EXPECT_EQ(error.kind, ZEPParseError::NotReadable) << path.toStdString();
        EXPECT_EQ(error.offset, -1);
        EXPECT_FALSE(error.errorString().isEmpty());
        EXPECT_FALSE(ZEPDictionary::loadFromFile(path));
    }
}

TEST(LoadFromFileLink, ReadsThroughASymbolicLink)
{
    QTemporaryDir directory;
    const QString target = directory.filePath(QStringLiteral("dotfiles-settings.txt"));
    const QString link = directory.filePath(QStringLiteral("settings.txt"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("k=d1\n");
    file.close();
    ASSERT_TRUE(QFile::link(target, link));
    const Ref back = ZEPDictionary::loadFromFile(link);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->marshal(), QStringLiteral("k=d1"));
}

#if defined(Q_OS_UNIX)

// Files past what the reader takes: a sparse file of that size takes no room on the
// disk and is never read; a file of 2.2 GB read as an empty dictionary on Qt 5, one of
// 1.2 GB threw std::bad_alloc out of the call.
TEST(LoadFromFileSize, LargerThanTheReaderTakesIsTooLarge)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("huge.txt"));
    for (const qint64 size : {(qint64(1) << 30) - 63, qint64(1200) << 20, qint64(2200) << 20}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        file.close();
        ZEPParseError error;
        EXPECT_FALSE(ZEPDictionary::loadFromFile(path, &error)) << size;
        EXPECT_EQ(error.kind, ZEPParseError::TooLarge) << size;
        EXPECT_EQ(error.offset, -1);
    }
}

// A file within the size that the memory at hand cannot hold: null and TooLarge, not
// an exception. In a child process under a limit on its address space.
TEST(LoadFromFileSize, WhatTheMemoryCannotHoldIsTooLarge)
{
#ifdef ZEPBASE_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("large.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(768) << 20));
    file.close();
    const auto load = [&] {
        // What the process maps now, and 256 MiB more: less than the file's bytes.
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        const rlimit space{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0)
            _exit(4);
        ZEPParseError error;
        const bool loaded = bool(ZEPDictionary::loadFromFile(path, &error));
        _exit(!loaded && error.kind == ZEPParseError::TooLarge ? 0 : 3);
    };
    EXPECT_EXIT(load(), testing::ExitedWithCode(0), "");
#endif
}

// A file whose length is not what it was when it was opened changed while it was read:
// part of the text may be missing. Such files are found in /sys (a size of a page, and
// less in them) and /proc (a size of 0, and more in them).
TEST(LoadFromFileSize, AFileThatChangesSizeWhileReadIsNotReadable)
{
    int tried = 0;
    for (const char* path : {"/sys/devices/system/cpu/online", "/proc/self/status"}) {
        struct stat status;
        if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        ++tried;
        ZEPParseError error;
        EXPECT_FALSE(ZEPDictionary::loadFromFile(QString::fromLatin1(path), &error)) << path;
        EXPECT_EQ(error.kind, ZEPParseError::NotReadable) << path;
    }
    if (tried == 0)
        GTEST_SKIP() << "no /sys or /proc here";
}

// Another process swaps a pipe in for the file: a look at the path before it is opened
// (a second lookup) may see the file and the open the pipe, which waits for a writer
// for ever. Here a thread swaps a symbolic link between the two as fast as it can,
// while the child loads through it for a while; an alarm ends a child that hangs.
void loadWhileAPipeIsSwappedIn(const QString& folder)
{
    alarm(30);
    const QByteArray regular = native(folder + QStringLiteral("/regular"));
    const QByteArray pipe = native(folder + QStringLiteral("/pipe"));
    const QByteArray link = native(folder + QStringLiteral("/settings.txt"));
    const QByteArray next = native(folder + QStringLiteral("/next"));
    if (std::FILE* file = std::fopen(regular.constData(), "w")) {
        std::fputs("k=d1\n", file);
        std::fclose(file);
    }
    if (mkfifo(pipe.constData(), 0600) != 0 || symlink("regular", link.constData()) != 0)
        _exit(4);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (bool toPipe = true; !stop.load(); toPipe = !toPipe) {
            if (symlink(toPipe ? "pipe" : "regular", next.constData()) == 0)
                rename(next.constData(), link.constData());
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (status == 0 && std::chrono::steady_clock::now() < until) {
        ZEPParseError error;
        const Ref loaded = ZEPDictionary::loadFromFile(QFile::decodeName(link), &error);
        if (loaded ? error.kind != ZEPParseError::NoError : error.kind != ZEPParseError::NotReadable)
            status = 3;
    }
    stop = true;
    swapper.join();
    _exit(status);
}

TEST(LoadFromFileRaceDeathTest, APipeSwappedInForTheFileNeverBlocks)
{
    QTemporaryDir directory;
    EXPECT_EXIT(loadWhileAPipeIsSwappedIn(directory.path()), testing::ExitedWithCode(0), "");
}

#endif

} // namespace
