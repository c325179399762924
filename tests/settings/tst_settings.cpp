// ZEPSettings in one process: the layers, own changes and their signal, syncs of several
// objects on one file, damaged and unreadable files, automatic sync and the watch.

#include "SettingsTestSupport.h"

#include <RowName.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPSettings.h>

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QProcess>

#include <ostream>

namespace {

using Ref = ZEPRef<ZEPDictionary>;

// In the text form, commas part the items, the letter after = gives the type (h text, d number, i
// group) and !xx is a character by its hex code. So window=iwidth!3dd800 is a group window holding
// width=d800, which value() reads as window.width = 800.
Ref parsed(const char* text)
{
    return Ref::adopt(ZEPDictionary::unmarshal(QLatin1String(text)));
}

// Order counts, since QStringList compares position by position. The expected lists with more than
// one path are all written in sorted order.
QStringList paths(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QLatin1String(item));
    return list;
}

// The file read back, or null.
Ref readBack(const QString& path)
{
    // Parses the file anew without a ZEPSettings, so a check sees what is on disk and not what an
    // object still holds in memory.
    return ZEPDictionary::loadFromFile(path);
}

// Defaults: theme "light", window {width 640, height 480}.
class SettingsLayers : public SettingsTest
{
protected:
    // Held by the fixture, so it outlives the ZEPSettings a test body makes over its raw pointer.
    Ref defaults = parsed("theme=hlight,window=iheight!3dd480!2cwidth!3dd640");
};

} // namespace

// --- Reading the file ------------------------------------------------------------

TEST_F(SettingsLayers, AMissingFileIsAnEmptyLayerOverTheDefaults)
{
    ZEPSettings settings(file, defaults.get());
    EXPECT_EQ(settings.status(), ZEPSettings::NoError);
    EXPECT_TRUE(settings.errorString().isNull());
    // dictionary() is the user's layer alone: it is empty here although value() on the next line
    // finds the default's 640.
    EXPECT_TRUE(settings.dictionary()->isEmpty());
    EXPECT_EQ(settings.value(QStringLiteral("window.width")), 640);
    EXPECT_EQ(settings.defaults(), defaults.get());
    EXPECT_FALSE(settings.hasPendingChanges());
    EXPECT_FALSE(QFileInfo::exists(file)) << "reading made the file";
}

TEST_F(SettingsLayers, TheFileIsTheUserLayerAndItsGroupsFallBackToTheDefaults)
{
    // !2e is an escaped dot, so sysctl holds one key named kernel.pid_max and no group kernel. The
    // window group leaves out height on purpose, to make the lookup fall through to the defaults.
    ASSERT_TRUE(parsed("sysctl=ikernel!2epid_max!3dd7,theme=hdark,window=iwidth!3dd800")->saveToFile(file));
    ZEPSettings settings(file, defaults.get());
    EXPECT_EQ(settings.value(QStringLiteral("window.width")), 800);
    EXPECT_EQ(settings.value(QStringLiteral("window.height")), 480);
    EXPECT_EQ(settings.value(QStringLiteral("theme")), "dark");
    const Ref window = Ref::adopt(settings.dictionary()->getDictionary(QStringLiteral("window")));
    ASSERT_TRUE(window);
    // keys() lists only what the group itself holds, while getLong() below also looks in the
    // parent group; that is why height is missing here and still reads as 480.
    EXPECT_EQ(window->keys(), paths({"width"}));
    EXPECT_EQ(window->getLong(QStringLiteral("height")), 480)
        << "a group of the file has the defaults' group as parent";
    const Ref sysctl = Ref::adopt(settings.dictionary()->getDictionary(QStringLiteral("sysctl")));
    ASSERT_TRUE(sysctl);
    EXPECT_EQ(sysctl->keys(), paths({"kernel.pid_max"})) << "a key holding a dot is read as it stands";
}

// Damaged texts: each is read as far as it goes, reported, and never written over.
struct DamageRow
{
    const char* name;
    const char* bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamageRow. Without it a failing row would be printed as a dump of the struct's bytes.
void PrintTo(const DamageRow& row, std::ostream* out)
{
    *out << row.name;
}

// Has no defaults, so a value found by these tests can only come from the damaged file or from the
// test's own change.
class SettingsDamaged : public SettingsTest, public ::testing::WithParamInterface<DamageRow>
{
};

TEST_P(SettingsDamaged, IsReadAsFarAsItGoesReportedAndKept)
{
    // The length is taken up to the first zero byte, so a row cannot hold damage that contains
    // one.
    const QByteArray bytes(GetParam().bytes);
    ASSERT_TRUE(writeBytes(file, bytes));
    ZEPSettings settings(file);
    // Leaves the explicit sync() calls below as the ones that decide when the file is touched.
    settings.setAutoSync(false);
    EXPECT_EQ(settings.status(), ZEPSettings::FormatError);
    EXPECT_TRUE(settings.errorString().contains(file)) << settings.errorString().toStdString();
    // Every row starts with the intact item a=d1, so the part before the damage must have been
    // read.
    EXPECT_EQ(settings.value(QStringLiteral("a")), 1);

    settings.setValue(QStringLiteral("added"), 2);
    QString error;
    // The change to "added" is pending, so this sync has something to write and must refuse
    // because of the damage, not for want of work.
    EXPECT_FALSE(settings.sync(&error));
    EXPECT_EQ(error, settings.errorString());
    EXPECT_EQ(settings.status(), ZEPSettings::FormatError);
    EXPECT_EQ(fileBytes(file), bytes) << "the damaged file was written over";
    EXPECT_TRUE(settings.hasPendingChanges()) << "the change is kept for a later sync";

    // Once the file is gone, the change is written; what only the damaged file held goes.
    ASSERT_TRUE(QFile::remove(file));
    // Only "added" was set here. The a = 1 seen above came from the file and was never an own
    // change, so it is not carried into the new one.
    EXPECT_TRUE(settings.sync());
    EXPECT_EQ(settings.status(), ZEPSettings::NoError);
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("added=d2"));
}

// New rows must begin with a=d1, as the test reads it back as 1. itemWithoutValue has a good item
// after the bad one, cutShort ends inside an escape, and in notUtf8 the byte e9 is followed by a
// plain t, which UTF-8 does not allow.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsDamaged,
    ::testing::Values(DamageRow{"itemWithoutValue", "a=d1,broken,c=d3\n"}, DamageRow{"unknownTag", "a=d1,b=z1\n"},
                      DamageRow{"badEscape", "a=d1,b=hx!zz\n"}, DamageRow{"cutShort", "a=d1,b=hx!4"},
                      DamageRow{"notUtf8", "a=d1,b=h\xe9t\xe9\n"}, DamageRow{"badNumber", "a=d1,b=dtwelve\n"}),
    rowName);

TEST_F(SettingsTest, AFileThatCannotBeReadIsReportedAndKept)
{
    // A folder in the file's place cannot be opened for reading by any user, whereas taking away
    // the read permission would not stop root.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("app.settings")));
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    EXPECT_EQ(settings.status(), ZEPSettings::AccessError);
    settings.setValue(QStringLiteral("a"), 1);
    EXPECT_FALSE(settings.sync());
    EXPECT_EQ(settings.status(), ZEPSettings::AccessError);
    EXPECT_TRUE(QFileInfo(file).isDir());
}

// --- Own changes and changed() ---------------------------------------------------

TEST_F(SettingsLayers, SetValueWritesTheUserLayerOnlyAndEmitsWhatChanged)
{
    // The text is taken before any change, so that the comparison below would show a write that
    // went through to the shared defaults.
    const QString defaultsText = defaults->marshal();
    ZEPSettings settings(file, defaults.get());
    settings.setAutoSync(false);
    ChangeLog log(settings);

    settings.setValue(QStringLiteral("window.width"), 800);
    // The outer list has one entry for each emission and the inner one its paths, so this also
    // checks that the signal came exactly once.
    EXPECT_EQ(log.emitted(), QList<QStringList>{paths({"window.width"})});
    EXPECT_EQ(settings.value(QStringLiteral("window.width")), 800);
    EXPECT_EQ(settings.value(QStringLiteral("window.height")), 480);
    EXPECT_EQ(defaults->marshal(), defaultsText) << "the defaults changed";
    EXPECT_TRUE(settings.hasPendingChanges());

    log.clear();
    settings.setValue(QStringLiteral("window.width"), 800);
    settings.setValue(QStringLiteral("window.height"), 480); // the default's value
    EXPECT_EQ(log.count(), 0) << "a value that did not change was announced";
    const Ref window = Ref::adopt(settings.dictionary()->getDictionary(QStringLiteral("window")));
    // height was stored though nothing was emitted: the signal follows the value that is seen, the
    // layer follows what was set.
    EXPECT_EQ(window->keys(), paths({"height", "width"})) << "a value equal to the default is still the user's own";
}

TEST_F(SettingsLayers, RemoveShowsTheDefaultAgain)
{
    // theme is the same as the default and width is not, so removing the first changes nothing
    // that can be seen, while removing the second takes 800 back to 640.
    ASSERT_TRUE(parsed("theme=hlight,window=iwidth!3dd800")->saveToFile(file));
    ZEPSettings settings(file, defaults.get());
    settings.setAutoSync(false);
    ChangeLog log(settings);

    settings.remove(QStringLiteral("window.width"));
    EXPECT_EQ(settings.value(QStringLiteral("window.width")), 640);
    EXPECT_EQ(log.emitted(), QList<QStringList>{paths({"window.width"})});
    // The defaults still have a window group, but typeOf() on this dictionary answers for the
    // user's layer, where width was the group's only key.
    EXPECT_EQ(settings.dictionary()->typeOf(QStringLiteral("window")), eEmpty) << "the emptied group stayed";

    log.clear();
    // Three removals without a visible effect: a key already gone, a value equal to its default,
    // and a path that neither layer has.
    settings.remove(QStringLiteral("window.width"));
    settings.remove(QStringLiteral("theme")); // the user's value was the default's
    settings.remove(QStringLiteral("nothing.here"));
    EXPECT_EQ(log.count(), 0);

    ASSERT_TRUE(settings.sync());
    EXPECT_TRUE(readBack(file)->isEmpty());
}

// The paths given when a group and a value replace each other.
struct ReplaceRow
{
    // file is the text the settings start from, path and value go to setValue(), and changed is
    // the full list of paths of the one emission that must follow.
    const char* name;
    const char* file;
    const char* path;
    qint32 value;
    QStringList changed;
};

void PrintTo(const ReplaceRow& row, std::ostream* out)
{
    *out << row.name;
}

// Inherits the defaults of SettingsLayers, which the groupByValue and valueByGroup rows depend on
// for their window and theme.
class SettingsReplace : public SettingsLayers, public ::testing::WithParamInterface<ReplaceRow>
{
};

TEST_P(SettingsReplace, GivesTheValueAndTheLeavesOfTheGroup)
{
    ASSERT_TRUE(parsed(GetParam().file)->saveToFile(file));
    ZEPSettings settings(file, defaults.get());
    settings.setAutoSync(false);
    ChangeLog log(settings);
    settings.setValue(QLatin1String(GetParam().path), GetParam().value);
    EXPECT_EQ(log.emitted(), QList<QStringList>{GetParam().changed});
    ASSERT_TRUE(settings.sync());
    EXPECT_EQ(readBack(file)->getLong(QLatin1String(GetParam().path)), GetParam().value);
}

// A path is listed when it gains, loses or changes a value. In valueByDeepGroup, a loses its 1 and
// a.b.c gains 3, while a.b is only a group in between and is left out.
INSTANTIATE_TEST_SUITE_P(Shapes, SettingsReplace,
                         ::testing::Values(
                             // window.width goes back to the default's 640, window.x to nothing.
                             ReplaceRow{"groupByValue", "window=iwidth!3dd800!2cx!3dd5", "window", 3,
                                        paths({"window", "window.width", "window.x"})},
                             ReplaceRow{"valueByGroup", "theme=hdark", "theme.size", 3, paths({"theme", "theme.size"})},
                             ReplaceRow{"valueByDeepGroup", "a=d1", "a.b.c", 3, paths({"a", "a.b.c"})}),
                         rowName);

TEST_F(SettingsTest, PointersAreNotSettings)
{
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    ChangeLog log(settings);
    QObject object;
    settings.setValue(QStringLiteral("object"), &object);
    // The cast makes this a plain void*, a second kind of pointer; without it the call would
    // repeat the QObject* case above.
    settings.setValue(QStringLiteral("pointer"), static_cast<void*>(&object));
    EXPECT_FALSE(settings.contains(QStringLiteral("object")));
    EXPECT_FALSE(settings.contains(QStringLiteral("pointer")));
    EXPECT_EQ(log.count(), 0);
    // One message for each of the two refused values.
    EXPECT_EQ(messages.take().size(), 2);
}

TEST_F(SettingsTest, ADictionaryValueIsCopiedIn)
{
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    const Ref group = parsed("x=d1");
    settings.setValue(QStringLiteral("group"), group.get());
    // Changes the caller's dictionary after the call. Were it shared and not copied, group.x would
    // now read 2.
    group->set(QStringLiteral("x"), 2);
    EXPECT_EQ(settings.value(QStringLiteral("group.x")), 1);
}

// --- Syncs of several objects on one file ----------------------------------------

namespace {

// Two objects on one file holding a.z = 0 and k = 1, that sync only when told to, and
// what each emitted.
class SettingsTwoWriters : public SettingsTest
{
protected:
    // The members are built before this runs. The result of writing the file is checked here
    // because ASSERT_TRUE returns from its function and so cannot stand in a member's initializer.
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(fileWritten);
        for (ZEPSettings* settings : {&first, &second}) {
            settings->setAutoSync(false);
            settings->setWatching(false);
        }
    }

    // Must stay the first member: members are initialized in the order of declaration, and both
    // settings below have to find this file when they are built. Each log likewise comes after the
    // object it listens to.
    const bool fileWritten = parsed("a=iz!3dd0,k=d1")->saveToFile(file);
    ZEPSettings first{file};
    ZEPSettings second{file};
    ChangeLog firstLog{first};
    ChangeLog secondLog{second};
};

} // namespace

TEST_F(SettingsTwoWriters, EachKeepsItsOwnKeysOfOneGroup)
{
    first.setValue(QStringLiteral("a.x"), 1);
    second.setValue(QStringLiteral("a.y"), 2);
    // Drops the signals of the two setValue() calls, so that the logs show only what the syncs
    // bring in.
    firstLog.clear();
    secondLog.clear();
    ASSERT_TRUE(first.sync());
    // The file already holds the first's a.x = 1. This sync takes that in, adds its own a.y = 2
    // beside it and leaves a.z = 0, so merging goes by single keys and not by whole groups.
    ASSERT_TRUE(second.sync());
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("a=ix!3dd1!2cy!3dd2!2cz!3dd0,k=d1"));
    EXPECT_EQ(secondLog.emitted(), QList<QStringList>{paths({"a.x"})}) << "the other writer's key";
    EXPECT_EQ(second.value(QStringLiteral("a.x")), 1);

    // With nothing of its own, a sync only reads.
    ASSERT_TRUE(first.sync());
    EXPECT_EQ(firstLog.emitted(), QList<QStringList>{paths({"a.y"})});
    EXPECT_EQ(first.dictionary()->marshal(), second.dictionary()->marshal());
    EXPECT_FALSE(first.hasPendingChanges());
}

TEST_F(SettingsTwoWriters, KeysThisObjectDidNotTouchTakeTheFilesValues)
{
    // The lost update of two plain saves: the first's k would go back to 1.
    second.setValue(QStringLiteral("k"), 5);
    ASSERT_TRUE(second.sync());
    // The first object still has k = 1 from when it was built; only "other" is its own change.
    first.setValue(QStringLiteral("other"), true);
    ASSERT_TRUE(first.sync());
    const Ref written = readBack(file);
    EXPECT_EQ(written->getLong(QStringLiteral("k")), 5);
    EXPECT_TRUE(written->getBool(QStringLiteral("other")));
    EXPECT_EQ(first.value(QStringLiteral("k")), 5);
}

TEST_F(SettingsTwoWriters, TheLaterSyncWinsAConflict)
{
    first.setValue(QStringLiteral("k"), 10);
    second.setValue(QStringLiteral("k"), 20);
    ASSERT_TRUE(first.sync());
    // The file holds 10 by now, but k is a pending change of the second object, so its 20 goes
    // over it.
    ASSERT_TRUE(second.sync());
    EXPECT_EQ(readBack(file)->getLong(QStringLiteral("k")), 20);
    firstLog.clear();
    // The first's 10 was written by its earlier sync and is no longer pending, so this one has
    // nothing to defend and takes the 20.
    ASSERT_TRUE(first.sync());
    EXPECT_EQ(first.value(QStringLiteral("k")), 20);
    EXPECT_EQ(firstLog.emitted(), QList<QStringList>{paths({"k"})});
}

TEST_F(SettingsTwoWriters, ARemovalReachesTheFileAndIsNotUndone)
{
    first.remove(QStringLiteral("k"));
    first.remove(QStringLiteral("a.z"));
    ASSERT_TRUE(first.sync());
    // The second object still has k and a.z in memory. Its sync must write b alone and not bring
    // those two back as if it had set them.
    second.setValue(QStringLiteral("b"), 3);
    secondLog.clear();
    ASSERT_TRUE(second.sync());
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("b=d3")) << "the emptied group a goes with its last key";
    EXPECT_FALSE(second.contains(QStringLiteral("k")));
    EXPECT_EQ(secondLog.emitted(), QList<QStringList>{paths({"a.z", "k"})});
}

TEST_F(SettingsTwoWriters, AnEmptyGroupSetHereKeepsTheLeavesAnotherWriterPutThere)
{
    second.setValue(QStringLiteral("g.kept"), 1);
    ASSERT_TRUE(second.sync());
    // The first object has not synced since g.kept was written and does not know of it. An empty
    // group has no leaf to write, so the merge must not take it as an order to clear g. The
    // temporary dictionary lives until the call ends, which is enough because a dictionary value
    // is copied in.
    first.setValue(QStringLiteral("g"), parsed("").get());
    ASSERT_TRUE(first.sync());
    EXPECT_EQ(readBack(file)->getLong(QStringLiteral("g.kept")), 1);
    EXPECT_EQ(first.value(QStringLiteral("g.kept")), 1);
}

// A sync reads the file again unless its bytes are those it last read or wrote: a
// change that keeps the file's size and time is not missed.
TEST_F(SettingsTest, AChangeThatKeepsTheFilesSizeAndTimeIsSeen)
{
    ASSERT_TRUE(writeBytes(file, "k=d1,l=d1\n"));
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    const QDateTime written = QFileInfo(file).lastModified();
    // Same length as before, ten bytes, with only the value of k different.
    ASSERT_TRUE(writeBytes(file, "k=d2,l=d1\n"));
    QFile(file).setFileTime(written, QFileDevice::FileModificationTime);
    settings.setValue(QStringLiteral("l"), 3);
    ASSERT_TRUE(settings.sync());
    // k = 2 comes from the file and l = 3 from this object. Had the sync relied on the text it
    // read first, k would have gone back to 1.
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("k=d2,l=d3"));
}

namespace {

// Makes a file immutable for the life of the guard (chattr +i: not even root may
// replace it), so that writing it fails; false when the file system or the user cannot.
class Immutable
{
public:
    // execute() gives the exit code of chattr, or a negative number when it could not be started
    // or crashed, so anything but 0 counts as not set.
    explicit Immutable(const QString& path)
        : m_path(path)
        , m_set(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0)
    {
    }
    // Also covers a test left early by a failed ASSERT, after which an immutable file could not be
    // deleted with its folder.
    ~Immutable() { release(); }
    bool isSet() const { return m_set; }
    void release()
    {
        if (m_set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        // Makes a second call do nothing, as happens when a test calls release() itself and the
        // destructor follows.
        m_set = false;
    }

private:
    QString m_path;
    bool m_set;
};

} // namespace

TEST_F(SettingsTest, AWriteThatFailsKeepsTheChangesForTheNextSync)
{
    ASSERT_TRUE(writeBytes(file, "k=d1\n"));
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    Immutable immutable(file);
    if (!immutable.isSet())
        GTEST_SKIP() << "chattr +i is not available here";
    settings.setValue(QStringLiteral("k"), 2);
    QString error;
    EXPECT_FALSE(settings.sync(&error));
    EXPECT_EQ(settings.status(), ZEPSettings::AccessError);
    EXPECT_TRUE(error.contains(QLatin1String("cannot write"))) << error.toStdString();
    EXPECT_TRUE(settings.hasPendingChanges());
    immutable.release();
    // No setValue() in between: the change kept from the failed sync is what gets written.
    ASSERT_TRUE(settings.sync());
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("k=d2"));
}

TEST_F(SettingsTest, ASyncWithNothingToWriteLeavesTheFileAlone)
{
    // Written by hand, without the final line break that a sync would write.
    ASSERT_TRUE(writeBytes(file, "k=d1"));
    ZEPSettings settings(file);
    // Equal to what the file holds, so nothing becomes pending and the automatic sync, left on
    // here, has nothing to write either.
    settings.setValue(QStringLiteral("k"), 1);
    EXPECT_FALSE(settings.hasPendingChanges());
    EXPECT_TRUE(settings.sync());
    EXPECT_EQ(fileBytes(file), QByteArray("k=d1"));
    EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(".lock")));
}

TEST_F(SettingsTest, WritesThroughTheDictionaryAreSyncedToo)
{
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    // Goes around setValue(), so the object has to notice the change in its dictionary by itself.
    settings.dictionary()->set(QStringLiteral("direct"), 7);
    EXPECT_TRUE(settings.hasPendingChanges());
    ASSERT_TRUE(settings.sync());
    EXPECT_EQ(readBack(file)->getLong(QStringLiteral("direct")), 7);
    EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(".lock"))) << "the lock was not released";
}

TEST_F(SettingsTest, WhatTheFilesTextCannotHoldIsNotWritten)
{
    ZEPSettings settings(file);
    settings.setAutoSync(false);
    settings.setValue(QStringLiteral("kept"), 1);
    QObject object;
    // Set through the dictionary, as setValue() would already turn the pointer away. The three
    // entries are a key with an equals sign, a pointer and a text holding a zero character.
    settings.dictionary()->set(QStringLiteral("a=b"), 2);
    settings.dictionary()->set(QStringLiteral("object"), &object);
    settings.dictionary()->set(QStringLiteral("zero"), QString(QChar(0)));
    // Drops earlier messages, so the count below covers those of the sync only, one for each entry
    // left out.
    messages.clear();
    ASSERT_TRUE(settings.sync());
    ZEPParseError error;
    const Ref written = ZEPDictionary::loadFromFile(file, &error);
    EXPECT_EQ(error.kind, ZEPParseError::NoError);
    EXPECT_EQ(written->keys(), paths({"kept"}));
    EXPECT_EQ(settings.dictionary()->keys(), paths({"kept"})) << "the layer holds what the file holds";
    EXPECT_FALSE(settings.hasPendingChanges());
    const QStringList lines = messages.messages().filter(QStringLiteral("is not written to"));
    EXPECT_EQ(lines.size(), 3) << messages.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsTest, AMissingFolderIsMade)
{
    const QString deeper = folder.filePath(QStringLiteral("a/b/app.settings"));
    // Neither a nor b exists yet when the object is built; the folders are only needed once the
    // sync writes.
    ZEPSettings settings(deeper);
    settings.setValue(QStringLiteral("k"), 1);
    ASSERT_TRUE(settings.sync());
    EXPECT_EQ(readBack(deeper)->getLong(QStringLiteral("k")), 1);
}

TEST_F(SettingsTest, TheDestructorWritesWhatIsPendingAndEmitsNothing)
{
    // Declared outside the block because the lambda holds it by reference and must still be able
    // to write to it while the settings are destroyed.
    QStringList heard;
    {
        ZEPSettings settings(file);
        settings.setAutoSync(false);
        settings.setWatching(false);
        QObject::connect(&settings, &ZEPSettings::changed, [&](const QStringList& paths) { heard += paths; });
        settings.setValue(QStringLiteral("mine"), 1);
        // Stands for another writer after this object has read the file. The destructor must merge
        // as sync() does: a plain save of its layer would lose "theirs".
        ASSERT_TRUE(parsed("theirs=d2")->saveToFile(file));
        // Forgets the signal of setValue(), so that whatever is heard later comes from the
        // destructor.
        heard.clear();
    }
    EXPECT_TRUE(heard.isEmpty()) << heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("mine=d1,theirs=d2"));
}

TEST_F(SettingsTest, AutomaticSyncWritesSoonAfterAChange)
{
    ZEPSettings settings(file);
    EXPECT_TRUE(settings.autoSync());
    settings.setValue(QStringLiteral("k"), 1);
    settings.setValue(QStringLiteral("l"), 2);
    EXPECT_FALSE(QFileInfo::exists(file)) << "written before the event loop ran";
    // Nothing is written until events run. Both changes are then in the file, and the wait ends as
    // soon as none is pending.
    EXPECT_TRUE(runEventsUntil([&] { return !settings.hasPendingChanges(); }, kArrival));
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("k=d1,l=d2"));

    settings.setAutoSync(false);
    settings.setValue(QStringLiteral("k"), 3);
    runEventsFor(100);
    EXPECT_TRUE(settings.hasPendingChanges());
}

// --- The watch -------------------------------------------------------------------

namespace {

// A listener that watches the file, and a writer beside it that does not.
class SettingsWatch : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        writer.setAutoSync(false);
        writer.setWatching(false);
        listener.setAutoSync(false);
    }

    // Runs the event loop, without which the watch cannot deliver anything. It counts all
    // emissions since the log was last cleared, so a test that does not clear it must ask for 1,
    // then 2, then 3.
    bool heard(qsizetype count, int milliseconds = kArrival)
    {
        return runEventsUntil([&] { return listenerLog.count() >= count; }, milliseconds);
    }

    ZEPSettings writer{file};
    ZEPSettings listener{file};
    ChangeLog listenerLog{listener};
};

} // namespace

TEST_F(SettingsWatch, AnotherObjectsSyncArrivesWithItsPaths)
{
    EXPECT_TRUE(listener.isWatching());
    writer.setValue(QStringLiteral("a"), 1);
    writer.setValue(QStringLiteral("b.c"), 2);
    ASSERT_TRUE(writer.sync());
    ASSERT_TRUE(heard(1));
    // Two changes written by one sync arrive as one emission with both paths.
    EXPECT_EQ(listenerLog.emitted(), QList<QStringList>{paths({"a", "b.c"})});
    EXPECT_EQ(listener.value(QStringLiteral("b.c")), 2);
}

TEST_F(SettingsWatch, KeepsArrivingAfterManySaves)
{
    // Every sync renames a new file over the old one.
    for (qint32 round = 1; round <= 30; ++round) {
        writer.setValue(QStringLiteral("n"), round);
        ASSERT_TRUE(writer.sync());
        // The log is never cleared here, so save number n must bring the count to n. A watch bound
        // to the replaced file would fall silent after an early round.
        ASSERT_TRUE(heard(round)) << "nothing heard of save " << round;
        EXPECT_EQ(listener.value(QStringLiteral("n")), round);
    }
    EXPECT_EQ(listenerLog.paths().count(QStringLiteral("n")), 30);
}

TEST_F(SettingsWatch, ChangesCloseTogetherAreReadOnce)
{
    QStringList written;
    for (int i = 0; i < 10; ++i) {
        written.append(QStringLiteral("k%1").arg(i));
        writer.setValue(written.last(), i);
        // The test runs no events between the ten syncs, so the listener first gets to react when
        // all of them are on disk.
        ASSERT_TRUE(writer.sync());
    }
    ASSERT_TRUE(heard(1));
    // Gives a late second emission time to show up before the exact comparison.
    runEventsFor(300);
    EXPECT_EQ(listenerLog.emitted(), QList<QStringList>{written});
}

TEST_F(SettingsWatch, AWriteThatChangesNothingEmitsNothing)
{
    writer.setValue(QStringLiteral("a"), 1);
    ASSERT_TRUE(writer.sync());
    ASSERT_TRUE(heard(1));
    listenerLog.clear();
    // The same text written again, a sync with nothing to write, and one that writes
    // the file's own value.
    ASSERT_TRUE(readBack(file)->saveToFile(file));
    ASSERT_TRUE(writer.sync());
    writer.setValue(QStringLiteral("a"), 1);
    ASSERT_TRUE(writer.sync());
    // Silence cannot be waited for with a condition, so the loop runs for a fixed time and the
    // count is checked after it.
    runEventsFor(400);
    EXPECT_EQ(listenerLog.count(), 0);
}

TEST_F(SettingsWatch, ChangesNotYetWrittenAreKeptOverWhatIsRead)
{
    listener.setValue(QStringLiteral("mine"), 1);
    listenerLog.clear();
    writer.setValue(QStringLiteral("theirs"), 2);
    ASSERT_TRUE(writer.sync());
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(listenerLog.emitted(), QList<QStringList>{paths({"theirs"})});
    EXPECT_EQ(listener.value(QStringLiteral("mine")), 1);
    // Reading the other writer's change must not mark the own one as written; the sync below still
    // has to bring "mine" into the file.
    EXPECT_TRUE(listener.hasPendingChanges());
    ASSERT_TRUE(listener.sync());
    EXPECT_EQ(readBack(file)->marshal(), QLatin1String("mine=d1,theirs=d2"));
}

TEST_F(SettingsWatch, AFileRemovedAndMadeAgainIsStillWatched)
{
    writer.setValue(QStringLiteral("a"), 1);
    ASSERT_TRUE(writer.sync());
    ASSERT_TRUE(heard(1));
    ASSERT_TRUE(QFile::remove(file));
    // The removal is itself a change: a disappears and is announced as the second emission.
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(listenerLog.emitted().last(), paths({"a"}));
    EXPECT_FALSE(listener.contains(QStringLiteral("a")));
    // The new file comes from a plain save and not from a ZEPSettings, so the watch has to find it
    // at the path without help from the writer.
    ASSERT_TRUE(parsed("b=d2")->saveToFile(file));
    ASSERT_TRUE(heard(3));
    EXPECT_EQ(listenerLog.emitted().last(), paths({"b"}));
}

TEST_F(SettingsWatch, TurnedOffNothingIsRead)
{
    listener.setWatching(false);
    EXPECT_FALSE(listener.isWatching());
    writer.setValue(QStringLiteral("a"), 1);
    ASSERT_TRUE(writer.sync());
    runEventsFor(300);
    EXPECT_EQ(listenerLog.count(), 0);
    EXPECT_FALSE(listener.contains(QStringLiteral("a")));

    listener.setWatching(true);
    writer.setValue(QStringLiteral("b"), 2);
    ASSERT_TRUE(writer.sync());
    ASSERT_TRUE(heard(1));
    // a was written while the watch was off and is not lost: it comes together with b in a single
    // emission.
    EXPECT_EQ(listenerLog.emitted(), QList<QStringList>{paths({"a", "b"})});
}
