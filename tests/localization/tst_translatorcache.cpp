/*
 * Exercises the translator cache through its static calls, from the reference count and teardown
 * to file loading, name checks, locale fallback, the data root and the list of installed locales.
 * The cache, its data root and ORVOUTIL_DATA_DIR are shared by the whole process, so the fixture
 * tears the cache down after a test and a ScratchDataDir puts the variable back. Tests that load
 * files mostly copy a built German or French file to a chosen place; "Hallo" or "Bonjour" then
 * tells which one was read. The captured log is compared as a whole list, so an unexpected message
 * fails a test as well.
 */
#include "RowName.h"
#include "TranslationTestSupport.h"

#include <zepbase/ZEPTranslatorCache.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTranslator>

#include <ostream>
#include <type_traits>
#include <vector>

namespace {

// The fixture's TearDown searches the log for this same text to know when to stop releasing, so
// the two must stay equal.
const QString kTeardownLine = QStringLiteral("Deleting Translator Cache");

// Translates the one text that tells the built files apart. A null translator gives a marker text,
// so a failed load shows up as a failed comparison and not as a crash.
QString german(QTranslator* translator)
{
    return translator ? translator->translate("ctx", "Hello", "") : QStringLiteral("<no translator>");
}

} // namespace

// --- Lifecycle -----------------------------------------------------------------

enum class Op { Retain, Release, Reset, Locales, Load };

// One call on the cache with its expected effect. A Reset step carries false although it deletes
// the translators, because it keeps the record and logs no teardown line.
struct Step
{
    Op op;
    bool tearsDown; // this step logs the teardown line and deletes the translators
};

// A named sequence of calls. The steps share one cache, so each result depends on the steps before
// it, and the sequence starts without a record because the previous test's TearDown removed it.
struct LifecycleCase
{
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const LifecycleCase& c)
{
    return os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one TranslatorCacheTest already has, and with it the TearDown
// the cases rely on would no longer sit on a single base.
class TranslatorCacheLifecycle : public TranslatorCacheTest, public ::testing::WithParamInterface<LifecycleCase>
{
};

// Runs the steps and checks after each one whether the cache was torn down: only
// then is the teardown line logged (once) and a translator loaded earlier deleted.
TEST_P(TranslatorCacheLifecycle, TearsDownExactlyWhenTheCountReachesZero)
{
    QPointer<QTranslator> loaded; // null again once the cache deletes it
    // The pointer is null both before a load and after a deletion, so this flag tells whether
    // there is a translator whose fate can be checked.
    bool haveLoaded = false;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        // Cleared before the call, so the comparison below sees the messages of this step alone.
        log.clear();
        switch (step.op) {
        case Op::Retain:
            ZEPTranslatorCache::retain();
            break;
        case Op::Release:
            ZEPTranslatorCache::release();
            break;
        case Op::Reset:
            ZEPTranslatorCache::reset();
            break;
        case Op::Locales:
            // Asking for the locales is also a way to create the record without retaining it,
            // which the "RecordFromLocalesStartsAtZero" case builds on.
            EXPECT_EQ(ZEPTranslatorCache::availableLocales().size(), 16);
            break;
        case Op::Load:
            loaded = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
            ASSERT_FALSE(loaded.isNull());
            haveLoaded = true;
            break;
        }
        // The whole list is compared: a second teardown line, or any other message, fails the
        // step.
        EXPECT_EQ(log.messages(), step.tearsDown ? QStringList{kTeardownLine} : QStringList());
        if (haveLoaded) {
            // There are two ways to lose the translators: a teardown, which logs, and a reset,
            // which does not. After any other step the pointer must still be alive.
            const bool deletedHere = step.tearsDown || step.op == Op::Reset;
            EXPECT_EQ(loaded.isNull(), deletedHere);
            // Later steps have nothing to check until the next Load sets the pointer again.
            if (deletedHere)
                haveLoaded = false;
        }
    }
}

// The count can be followed by hand. "RetainRetainReleaseRelease" goes 1, 2, 1, 0 and tears down
// at the last step. A record made by Locales or Load starts at 0, so one Retain and one Release
// end it; had it started at 1, that Release would leave it standing. A Release at 0 or without a
// record still logs the line, and the count does not go below zero: in
// "UnbalancedReleaseThenFreshStart" the Retain after the extra Release gives 1 again, so the last
// Release tears down.
INSTANTIATE_TEST_SUITE_P(
    States, TranslatorCacheLifecycle,
    ::testing::Values(
        LifecycleCase{"ReleaseWithoutRecord", {{Op::Release, true}}},
        LifecycleCase{"ReleaseWithoutRecordTwice", {{Op::Release, true}, {Op::Release, true}}},
        LifecycleCase{
            "RetainRetainReleaseRelease",
            {{Op::Retain, false}, {Op::Load, false}, {Op::Retain, false}, {Op::Release, false}, {Op::Release, true}}},
        LifecycleCase{"RecordFromLocalesStartsAtZero",
                      {{Op::Locales, false}, {Op::Retain, false}, {Op::Release, true}}},
        LifecycleCase{"RecordFromLoadStartsAtZero", {{Op::Load, false}, {Op::Release, true}}},
        LifecycleCase{"ResetKeepsRecordAndCount",
                      {{Op::Retain, false},
                       {Op::Retain, false},
                       {Op::Load, false},
                       {Op::Reset, false},
                       {Op::Load, false},
                       {Op::Release, false},
                       {Op::Release, true}}},
        LifecycleCase{"ResetWithoutRecord", {{Op::Reset, false}, {Op::Reset, false}, {Op::Release, true}}},
        LifecycleCase{"UnbalancedReleaseThenFreshStart",
                      {{Op::Retain, false},
                       {Op::Load, false},
                       {Op::Release, true},
                       {Op::Release, true},
                       {Op::Retain, false},
                       {Op::Load, false},
                       {Op::Release, true}}}),
    rowName);

// --- Locales -------------------------------------------------------------------

TEST_F(TranslatorCacheTest, AvailableLocalesAreTheSixteenNamesInOrderAndSurviveReset)
{
    // The comparison covers the order too, so a new locale has to be entered here at its place and
    // the size 16 in the lifecycle test raised with it.
    const QStringList expected{
        QStringLiteral("cs_CZ"), QStringLiteral("de_DE"), QStringLiteral("en_CA"), QStringLiteral("en_US"),
        QStringLiteral("es_ES"), QStringLiteral("fr_FR"), QStringLiteral("hu_HU"), QStringLiteral("it_IT"),
        QStringLiteral("ja_JP"), QStringLiteral("ko_KR"), QStringLiteral("pl_PL"), QStringLiteral("pt_BR"),
        QStringLiteral("pt_PT"), QStringLiteral("ru_RU"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW")};
    EXPECT_EQ(ZEPTranslatorCache::availableLocales(), expected);
    // Loaded so that the first reset has a translator to delete; the second one runs on a cache
    // already emptied. Neither may touch the list of names.
    ASSERT_NE(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
    ZEPTranslatorCache::reset();
    ZEPTranslatorCache::reset();
    EXPECT_EQ(ZEPTranslatorCache::availableLocales(), expected);
    EXPECT_TRUE(log.messages().isEmpty());
}

// --- Loading and caching -------------------------------------------------------

TEST_F(TranslatorCacheTest, LoadsTheBuiltFileFromTheLocaleDirectory)
{
    // Checked first, so that a missing build product is reported as such and not as a fault of the
    // loader.
    ASSERT_TRUE(QFile::exists(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app"))));
    EXPECT_EQ(german(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"))),
              QStringLiteral("Hallo"));
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("fr_FR"))
                  ->translate("ctx", "Hello", ""),
              QStringLiteral("Bonjour"));
    // The ".qm" suffix is Qt's to add; the name is not taken as a directory.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app.qm"), QStringLiteral("de_DE"))
                  ->translate("ctx", "Hello", ""),
              QStringLiteral("Hallo"));
    EXPECT_TRUE(log.messages().isEmpty());
}

// Pointer equality alone would not show that the file is left unread, so the file is removed
// between the first request and the repeated ones.
TEST_F(TranslatorCacheTest, RepeatedRequestGivesTheSamePointerWithoutReadingTheFileAgain)
{
    // Constructing it redirects ORVOUTIL_DATA_DIR, so it has to come before the first request;
    // otherwise the translator would come from the built data and removing the copy would prove
    // nothing.
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), QStringLiteral("de_DE"),
                             QStringLiteral("app.qm")));
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("fr_FR"), QStringLiteral("app")), QStringLiteral("fr_FR"),
                             QStringLiteral("app.qm")));

    QTranslator* first = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_NE(first, nullptr);
    // With the file gone, only the cache can answer.
    ASSERT_TRUE(data.remove(QStringLiteral("de_DE"), QStringLiteral("app.qm")));
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), first);
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), first);
    EXPECT_EQ(german(first), QStringLiteral("Hallo"));

    // The same file name with another locale is another cache entry, loaded from its own folder,
    // which still holds its file.
    QTranslator* other = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("fr_FR"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
}

// A failed load must leave no entry behind. If null were cached, the request after the install
// would still give null, since no reset happens in between.
TEST_F(TranslatorCacheTest, MissingFileIsRetriedOnEveryCallAndFoundOnceItExists)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);

    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), QStringLiteral("de_DE"),
                             QStringLiteral("app.qm")));
    QTranslator* loaded = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    EXPECT_EQ(german(loaded), QStringLiteral("Hallo"));
    EXPECT_TRUE(log.messages().isEmpty()) << "a failed load logs nothing";
}

TEST_F(TranslatorCacheTest, NoFallbackBetweenLocalesAndUnreadableFilesGiveNull)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    // The German file serves as content for en_US; this test looks only at whether a translator
    // comes back, not at its texts.
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), QStringLiteral("en_US"),
                             QStringLiteral("app.qm")));
    EXPECT_NE(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("en_US")), nullptr);
    // en_CA is an offered alias of en_US, but the request is taken as it stands.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("en_CA")), nullptr);

    // The file goes into en_US because the install above has already made that folder;
    // QFile::open() does not create missing folders.
    QFile garbage(data.pathOf(QStringLiteral("en_US"), QStringLiteral("broken.qm")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a translation file");
    // Closing writes out the buffered bytes, so the loader meets the bad content and not an empty
    // file.
    garbage.close();
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("broken"), QStringLiteral("en_US")), nullptr);
    // Two empty names give null as well. The log is left unchecked here, since the "BothEmpty"
    // case further down covers its message.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QString(), QString()), nullptr);
}

// Two requests whose cache keys ("%1:%2" filled by two successive arg() calls, file
// name first) are equal share one translator, although only the first one's file exists.
struct KeySharingCase
{
    // The stored file is named without its suffix, which the test adds when it installs the file.
    const char* name;
    QString storedLocation, storedFile; // where the one file lies
    QString firstFile, firstLocation;   // the request that loads it
    QString secondFile, secondLocation; // a request with the same key
};

std::ostream& operator<<(std::ostream& os, const KeySharingCase& c)
{
    return os << c.name;
}

class TranslatorCacheKeySharing : public TranslatorCacheTest, public ::testing::WithParamInterface<KeySharingCase>
{
};

// The second request names a path where no file lies, such as "y:z/x.qm" in the first case. A
// pointer equal to the first can therefore only come from the cache.
TEST_P(TranslatorCacheKeySharing, SameKeyGivesTheSameTranslator)
{
    const KeySharingCase& c = GetParam();
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), c.storedLocation,
                             c.storedFile + QStringLiteral(".qm")));

    // This request must run first: it is the one whose file exists. In the other order the request
    // without a file would give null and cache nothing.
    QTranslator* first = ZEPTranslatorCache::translatorForLocale(c.firstFile, c.firstLocation);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(c.secondFile, c.secondLocation), first);
}

// arg() replaces every occurrence of the lowest-numbered marker. For the file name "%2", "%1:%2"
// first becomes "%2:%2", and the second arg("L") then fills both markers, giving "L:L" as for the
// plain pair.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslatorCacheKeySharing,
    ::testing::Values(
        // "x:y" + ":" + "z" and "x" + ":" + "y:z" are both "x:y:z".
        KeySharingCase{"ColonMovedBetweenArguments", QStringLiteral("z"), QStringLiteral("x:y"), QStringLiteral("x:y"),
                       QStringLiteral("z"), QStringLiteral("x"), QStringLiteral("y:z")},
        // The file name "%2" becomes a marker that the second arg() fills: "L:L".
        KeySharingCase{"MarkerInFileNameFilledBySecondArg", QStringLiteral("L"), QStringLiteral("L"),
                       QStringLiteral("L"), QStringLiteral("L"), QStringLiteral("%2"), QStringLiteral("L")}),
    rowName);

// Follows one name through load, reset, reload with other content, and reset with the file gone.
// The steps depend on each other, as each reset is what makes the next request go to the disk.
TEST_F(TranslatorCacheTest, ResetDeletesTheTranslatorsAndTheNextRequestLoadsTheFileAnew)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), QStringLiteral("de_DE"),
                             QStringLiteral("app.qm")));
    // A held reference must not keep reset from deleting the translators. The test does not
    // release it; the fixture's TearDown releases until the cache is gone.
    ZEPTranslatorCache::retain();

    // A QPointer becomes null when its object is deleted, so the check after the reset never reads
    // a dangling pointer.
    QPointer<QTranslator> before
        = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_FALSE(before.isNull());

    ZEPTranslatorCache::reset();
    EXPECT_TRUE(before.isNull()) << "reset deletes the cached translators";

    // Different content under the same name shows that the file was read again.
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("fr_FR"), QStringLiteral("app")), QStringLiteral("de_DE"),
                             QStringLiteral("app.qm")));
    QTranslator* after = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_NE(after, nullptr);
    // The text is compared and not the address, because the new translator may be allocated where
    // the deleted one was.
    EXPECT_EQ(after->translate("ctx", "Hello", ""), QStringLiteral("Bonjour"));

    ZEPTranslatorCache::reset();
    // With both the cached translator and the file gone nothing is left to answer, so a reset that
    // kept an entry would show here.
    ASSERT_TRUE(data.remove(QStringLiteral("de_DE"), QStringLiteral("app.qm")));
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
    EXPECT_TRUE(log.messages().isEmpty());
}

// Instances can be made, copied, assigned and destroyed without any effect on the translators that
// the static calls share.
TEST_F(TranslatorCacheTest, InstancesCopyTheirOwnMapAndTouchNoTranslator)
{
    QPointer<QTranslator> loaded
        = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_FALSE(loaded.isNull());
    {
        // The inner block ends the lives of all three instances before the checks, so their
        // destructors are covered too.
        ZEPTranslatorCache a;
        ZEPTranslatorCache b(a);
        ZEPTranslatorCache c;
        c = b;
    }
    EXPECT_FALSE(loaded.isNull());
    // Alive is not enough: the cache must also still know the translator and hand out the same
    // pointer.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), loaded.data());
}

// --- Names that must stay inside the data root ----------------------------------

namespace {

// Builds the full log line expected for a refused pair. The names are joined with "+" and not with
// arg(), so a "%" in a name is not taken for a marker, and a U+0000 inside a name is kept because
// QString stores its length.
QString refusal(const QString& fileName, const QString& locationName)
{
    return QStringLiteral("Error  Refused translation file \"") + fileName + QStringLiteral("\" for location \"")
        + locationName
        + QStringLiteral("\": a name must not be empty or absolute, nor hold \"/\", \"\\\", \"..\" or U+0000");
}

// fromLatin1() on a plain C string stops at the first zero byte, so a literal such as "app\0x"
// would arrive as "app". The zero character is therefore put between two separately converted
// parts.
QString withNul(const char* before, const char* after)
{
    return QString::fromLatin1(before) + QChar(0) + QString::fromLatin1(after);
}

} // namespace

// A request that must be refused. An empty planted path means that no extra file is placed, as for
// a name that would lead above the scratch root.
struct RefusedNameCase
{
    const char* name;
    QString fileName, locationName;
    // A translation file put where the request, taken as a path, would find one.
    QString planted;
};

std::ostream& operator<<(std::ostream& os, const RefusedNameCase& c)
{
    return os << c.name;
}

class TranslatorCacheRefusedName : public TranslatorCacheTest, public ::testing::WithParamInterface<RefusedNameCase>
{
};

// A null result alone could also mean that no file was found. The planted file and the exact log
// line together show that the name itself was turned down.
TEST_P(TranslatorCacheRefusedName, GivesNullLogsOneLineAndLoadsNothing)
{
    const RefusedNameCase& c = GetParam();
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    const QString built = builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app"));
    // This ordinary file serves twice: a shortened or normalised name such as "de_DE/." could
    // reach it, and the request at the end loads it to show that refusals leave the cache usable.
    ASSERT_TRUE(data.install(built, QStringLiteral("de_DE"), QStringLiteral("app.qm")));
    if (!c.planted.isEmpty()) {
        ASSERT_TRUE(data.plant(built, c.planted));
    }

    // Refused each time: nothing was cached by the first request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Clearing for each attempt makes the check exact: one line per request, the second time
        // as well.
        log.clear();
        EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(c.fileName, c.locationName), nullptr);
        EXPECT_EQ(log.messages(), QStringList{refusal(c.fileName, c.locationName)});
    }
    log.clear();
    EXPECT_NE(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
    EXPECT_TRUE(log.messages().isEmpty());
}

// Paths are formed below "translations/<location>/". So "../../outside/evil" from de_DE leads to
// "<root>/outside/evil.qm", and so does the location "../outside" with the file "evil"; both cases
// plant a file there. "app..x" takes no step upwards, yet it is refused too, since the rule looks
// for ".." anywhere in a name.
INSTANTIATE_TEST_SUITE_P(
    Paths, TranslatorCacheRefusedName,
    ::testing::Values(
        RefusedNameCase{"ParentStepsInFileName", QStringLiteral("../../outside/evil"), QStringLiteral("de_DE"),
                        QStringLiteral("outside/evil.qm")},
        RefusedNameCase{"ParentStepsAboveTheRoot", QStringLiteral("../../../outside/evil"), QStringLiteral("de_DE"),
                        QString()},
        RefusedNameCase{"ParentStepsInLocation", QStringLiteral("evil"), QStringLiteral("../outside"),
                        QStringLiteral("outside/evil.qm")},
        RefusedNameCase{"SlashInLocation", QStringLiteral("app"), QStringLiteral("de_DE/."), QString()},
        RefusedNameCase{"AbsoluteFileName", QStringLiteral("/outside/evil"), QStringLiteral("de_DE"), QString()},
        // Absolute to Qt (a resource path) though it holds no separator.
        RefusedNameCase{"ResourceFileName", QStringLiteral(":evil"), QStringLiteral("de_DE"),
                        QStringLiteral("translations/de_DE/:evil.qm")},
        RefusedNameCase{"BackslashesInFileName", QStringLiteral("..\\..\\outside\\evil"), QStringLiteral("de_DE"),
                        QString()},
        RefusedNameCase{"BackslashInLocation", QStringLiteral("app"), QStringLiteral("de\\DE"), QString()},
        RefusedNameCase{"DoubleDotWithinAName", QStringLiteral("app..x"), QStringLiteral("de_DE"),
                        QStringLiteral("translations/de_DE/app..x.qm")},
        // The utility library reads zero-terminated text: "app<NUL>x" would reach "app".
        RefusedNameCase{"NulInFileName", withNul("app", "x"), QStringLiteral("de_DE"), QString()},
        RefusedNameCase{"NulInLocation", QStringLiteral("app"), withNul("de_DE", "/../x"), QString()},
        // "<root>/translations/de_DE/" cut at its "_" by Qt's search gives ".../de.qm".
        RefusedNameCase{"EmptyFileName", QString(), QStringLiteral("de_DE"), QStringLiteral("translations/de.qm")},
        RefusedNameCase{"EmptyLocation", QStringLiteral("app"), QStringLiteral(""),
                        QStringLiteral("translations/app.qm")},
        RefusedNameCase{"BothEmpty", QString(), QString(), QString()}),
    rowName);

// ("a:b", "") and ("a", "b:") make the same cache key, "a:b:": the refused pair is
// refused even once the plain pair's translator is cached under that key.
TEST_F(TranslatorCacheTest, RefusedNamesAreRefusedThoughTheirKeyIsCached)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), QStringLiteral("b:"),
                             QStringLiteral("a.qm")));
    ASSERT_NE(ZEPTranslatorCache::translatorForLocale(QStringLiteral("a"), QStringLiteral("b:")), nullptr);
    // The cached translator of the plain pair would be returned here if the key were looked up
    // first, so the name check has to come before the lookup.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("a:b"), QString()), nullptr);
    // One line in all: the plain pair was loaded without a message, although its location contains
    // a colon.
    EXPECT_EQ(log.messages(), QStringList{refusal(QStringLiteral("a:b"), QString())});
}

// Unlike in KeySharingCase, storedFile is the complete name on disk, suffix included, and is
// installed as it stands.
struct PlainNameCase
{
    const char* name;
    QString storedLocation, storedFile;
    QString fileName, locationName;
};

std::ostream& operator<<(std::ostream& os, const PlainNameCase& c)
{
    return os << c.name;
}

class TranslatorCachePlainName : public TranslatorCacheTest, public ::testing::WithParamInterface<PlainNameCase>
{
};

// The counterpart of the refused names: these must load and log nothing. A scratch root holds just
// the one German file, so "Hallo" means that this file was found.
TEST_P(TranslatorCachePlainName, LoadsThroughQtsSearch)
{
    const PlainNameCase& c = GetParam();
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(
        data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), c.storedLocation, c.storedFile));
    EXPECT_EQ(german(ZEPTranslatorCache::translatorForLocale(c.fileName, c.locationName)), QStringLiteral("Hallo"));
    EXPECT_TRUE(log.messages().isEmpty());
}

// Single dots, "-", "_" and "@" are allowed in names. "My-app_2.0" is found by adding ".qm" to the
// full name, before any cutting at "." or "_" begins.
INSTANTIATE_TEST_SUITE_P(
    Paths, TranslatorCachePlainName,
    ::testing::Values(PlainNameCase{"SuffixAddedByQt", QStringLiteral("de_DE"), QStringLiteral("app.qm"),
                                    QStringLiteral("app"), QStringLiteral("de_DE")},
                      PlainNameCase{"SuffixGiven", QStringLiteral("de_DE"), QStringLiteral("app.qm"),
                                    QStringLiteral("app.qm"), QStringLiteral("de_DE")},
                      PlainNameCase{"EveryPlainCharacter", QStringLiteral("sr@latin"), QStringLiteral("My-app_2.0.qm"),
                                    QStringLiteral("My-app_2.0"), QStringLiteral("sr@latin")},
                      // Qt cuts the name at its last "_" or "." until a file is found.
                      PlainNameCase{"NameCutShortByQt", QStringLiteral("de_DE"), QStringLiteral("app.qm"),
                                    QStringLiteral("app_extra"), QStringLiteral("de_DE")}),
    rowName);

// Qt's search cuts a missing name at its last "_" or "."; it must not go on cutting
// into the folders, where "<root>/translations/de_DE/app" would become
// "<root>/translations/de.qm", and a root such as "/opt/my_app/data" "/opt/my.qm".
TEST_F(TranslatorCacheTest, SearchForAMissingFileStaysInTheLocationsFolder)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    const QString built = builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app"));
    // Two decoys lie beside the locale folders, under the names a search that cut too far would
    // reach. The file for fr_FR makes that folder exist without an app.qm, while de_DE has no
    // folder at all, so both kinds of miss are tested.
    ASSERT_TRUE(data.plant(built, QStringLiteral("translations/de.qm")));
    ASSERT_TRUE(data.plant(built, QStringLiteral("translations/de_DE.qm")));
    ASSERT_TRUE(data.install(built, QStringLiteral("fr_FR"), QStringLiteral("other.qm")));

    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
    // Here the folder exists but holds only other.qm, which must not be taken in place of app.qm.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("fr_FR")), nullptr);
    EXPECT_TRUE(log.messages().isEmpty());
}

// --- Locale fallback ----------------------------------------------------------

namespace {

// builtDataDir() keeps its value in a function-local static, so these constants get the right path
// whatever the order of static initialisation, and before a ScratchDataDir redirects the variable.
const QString kGermanFile = builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app"));
const QString kFrenchFile = builtTranslation(QStringLiteral("fr_FR"), QStringLiteral("app"));

} // namespace

// One set of installed folders and the folder a QLocale request must end in. Cases that find a
// folder leave out the last member, which is read only when the expected folder is empty.
struct FallbackCase
{
    const char* name;
    QStringList folders; // locale folders that hold app.qm
    const char* locale;
    QString found;      // the folder the translator comes from; empty for none
    QString tried = {}; // the debug line's list when none is found
};

std::ostream& operator<<(std::ostream& os, const FallbackCase& c)
{
    return os << c.name;
}

class TranslatorCacheFallback : public TranslatorCacheTest, public ::testing::WithParamInterface<FallbackCase>
{
};

// The folder found holds the German file, every other one the French file, so the
// translation tells which one was loaded; the string form for that folder then gives
// the same translator, from the cache.
TEST_P(TranslatorCacheFallback, FindsTheFirstFolderOfTheLocalesLanguages)
{
    const FallbackCase& c = GetParam();
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    // In a case that finds nothing no folder equals the empty name, so only French files are
    // installed.
    for (const QString& folder : c.folders)
        ASSERT_TRUE(data.install(folder == c.found ? kGermanFile : kFrenchFile, folder, QStringLiteral("app.qm")));

    QTranslator* translator = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QLocale(c.locale));
    if (c.found.isEmpty()) {
        EXPECT_EQ(translator, nullptr);
        // The message names the locale asked for and then the folders in the order they were
        // tried, so this comparison also fixes the search order.
        EXPECT_EQ(log.messages(),
                  QStringList{QStringLiteral("No translation file \"app\" for the locale ") + QLocale(c.locale).name()
                              + QStringLiteral(": tried ") + c.tried});
        return;
    }
    // "Bonjour" here would mean that a folder of lower rank was taken, and the marker text that
    // none was found.
    EXPECT_EQ(german(translator), QStringLiteral("Hallo"));
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), c.found), translator);
    // Asking again must not load a second copy: the fallback has to arrive at the entry cached for
    // the folder it found.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QLocale(c.locale)), translator);
    EXPECT_TRUE(log.messages().isEmpty());
}

// For de_AT the order is de_AT, de, de_DE: own folder, language, then the language's usual
// territory. The cases remove or add folders along that list. zh_HK is written in the traditional
// script, whose usual territory is TW, so zh_CN is passed over although it is installed too. For
// pt_AO the usual territory of Portuguese is BR, so pt_BR is chosen over pt_PT.
INSTANTIATE_TEST_SUITE_P(
    Locales, TranslatorCacheFallback,
    ::testing::Values(
        FallbackCase{"LanguageFolder", {QStringLiteral("de"), QStringLiteral("fr_FR")}, "de_AT", QStringLiteral("de")},
        FallbackCase{"UsualTerritoryOfTheLanguage", {QStringLiteral("de_DE")}, "de_AT", QStringLiteral("de_DE")},
        FallbackCase{"OwnFolderFirst",
                     {QStringLiteral("de"), QStringLiteral("de_AT"), QStringLiteral("de_DE")},
                     "de_AT",
                     QStringLiteral("de_AT")},
        FallbackCase{"LanguageBeforeItsUsualTerritory",
                     {QStringLiteral("de"), QStringLiteral("de_DE")},
                     "de_AT",
                     QStringLiteral("de")},
        // Qt 5 lists "de" before "de-DE" for de_DE, Qt 6 after it: the same folder on both.
        FallbackCase{"TerritoryBeforeLanguageOnEveryQt",
                     {QStringLiteral("de"), QStringLiteral("de_DE")},
                     "de_DE",
                     QStringLiteral("de_DE")},
        FallbackCase{"ScriptChoosesTheUsualTerritory",
                     {QStringLiteral("zh_CN"), QStringLiteral("zh_TW")},
                     "zh_HK",
                     QStringLiteral("zh_TW")},
        FallbackCase{
            "PortugueseOfAngola", {QStringLiteral("pt_BR"), QStringLiteral("pt_PT")}, "pt_AO", QStringLiteral("pt_BR")},
        FallbackCase{"NoFolderOfTheLanguage",
                     {QStringLiteral("fr_FR"), QStringLiteral("en_US")},
                     "de_AT",
                     QString(),
                     QStringLiteral("de_AT, de, de_DE")}),
    rowName);

// The string form takes its name as it stands; a string literal picks it, not the
// QLocale form.
TEST_F(TranslatorCacheTest, StringFormAppliesNoFallback)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    // Only the language folder exists, so a request for de_AT can succeed through the fallback
    // alone.
    ASSERT_TRUE(data.install(kGermanFile, QStringLiteral("de"), QStringLiteral("app.qm")));
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale("app", "de_AT"), nullptr);
    EXPECT_NE(ZEPTranslatorCache::translatorForLocale("app", QLocale("de_AT")), nullptr);
    // The miss of the string form is silent, unlike a miss of the QLocale form, which logs the
    // folders tried.
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(TranslatorCacheTest, FallbackRefusesAFileNameOnceAndLoadsNothing)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    // This is where "../evil" would lead from any locale folder, so a missing check would load a
    // file.
    ASSERT_TRUE(data.plant(kGermanFile, QStringLiteral("translations/evil.qm")));
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("../evil"), QLocale(QStringLiteral("de_AT"))),
              nullptr);
    // The fallback for de_AT has three folders to try, but the name is judged once: a single line,
    // with the requested locale as its location.
    EXPECT_EQ(log.messages(), QStringList{refusal(QStringLiteral("../evil"), QStringLiteral("de_AT"))});
}

// --- The data root ---------------------------------------------------------------

// A root set in code wins over the utility library's location, keeps the names'
// checks, outlives the cache's teardown, and an empty one goes back to the default.
TEST_F(TranslatorCacheTest, DataRootSetInCodeReplacesTheDefaultLocation)
{
    // The order of these two matters. The one built last, environment, sets ORVOUTIL_DATA_DIR, so
    // the default location is empty while root is reached only through setDataRoot(). They are
    // destroyed in reverse, which puts the variable back step by step.
    ScratchDataDir root;
    ScratchDataDir environment; // ORVOUTIL_DATA_DIR, empty
    ASSERT_TRUE(root.isValid() && environment.isValid());
    ASSERT_TRUE(root.install(kGermanFile, QStringLiteral("de_DE"), QStringLiteral("app.qm")));
    // A decoy beside the de_DE folder: both a search that cuts into the folder name and the name
    // "../de_DE" would reach it.
    ASSERT_TRUE(root.plant(kGermanFile, QStringLiteral("translations/de_DE.qm")));
    EXPECT_TRUE(ZEPTranslatorCache::dataRoot().isNull());
    // The default location holds no file, so the successful load below can only come from the root
    // set in code. This miss must not be cached either.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);

    // The trailing slash is deliberate: dataRoot() gives the text back as it was set, and loading
    // works with it as well as without it, as the later call shows.
    ZEPTranslatorCache::setDataRoot(root.root() + QLatin1Char('/'));
    EXPECT_EQ(ZEPTranslatorCache::dataRoot(), root.root() + QLatin1Char('/'));
    EXPECT_EQ(german(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"))),
              QStringLiteral("Hallo"));
    // Qt's search for a missing name stays in the locale's folder below the root too.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("other"), QStringLiteral("de_DE")), nullptr);
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("../de_DE"), QStringLiteral("de_DE")), nullptr);
    EXPECT_EQ(log.take(), QStringList{refusal(QStringLiteral("../de_DE"), QStringLiteral("de_DE"))});

    // Nothing was retained here, so this single release tears the cache down. The data root is not
    // part of what goes with it.
    ZEPTranslatorCache::release();
    EXPECT_EQ(log.take(), QStringList{kTeardownLine});
    EXPECT_EQ(ZEPTranslatorCache::dataRoot(), root.root() + QLatin1Char('/'));
    ZEPTranslatorCache::setDataRoot(root.root());
    // After the teardown the file is loaded anew, this time through the fallback from de_AT to
    // de_DE below the same root.
    EXPECT_NE(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QLocale(QStringLiteral("de_AT"))),
              nullptr);

    // Drops the translator loaded from the old root, so that the last request has to look for a
    // file in the default location.
    ZEPTranslatorCache::reset();
    // An empty text that is not a null QString must also unset the root, and dataRoot() then
    // reports null.
    ZEPTranslatorCache::setDataRoot(QStringLiteral(""));
    EXPECT_TRUE(ZEPTranslatorCache::dataRoot().isNull());
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
}

// The test carries translations/de/app.qm and translations/fr_FR/app.qm as a resource
// (translations.qrc).
TEST_F(TranslatorCacheTest, ResourceRootServesTheFallbackAndItsLocales)
{
    // A path starting with ":/" is a Qt resource, so this root has no folder on disk. Loading, the
    // fallback from de_AT to de and the listing of folders must all work there.
    ZEPTranslatorCache::setDataRoot(QStringLiteral(":/zepbase-tests/i18n"));
    EXPECT_EQ(german(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QLocale(QStringLiteral("de_AT")))),
              QStringLiteral("Hallo"));
    QTranslator* french = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("fr_FR"));
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->translate("ctx", "Hello", ""), QStringLiteral("Bonjour"));
    // The resource holds a bare language folder, so the names listed are the folders present and
    // not a selection from availableLocales(), which has no "de".
    EXPECT_EQ(ZEPTranslatorCache::installedLocales(QStringLiteral("app")),
              QStringList({QStringLiteral("de"), QStringLiteral("fr_FR")}));
    EXPECT_TRUE(log.messages().isEmpty());
}

// --- Installed locales -----------------------------------------------------------

TEST_F(TranslatorCacheTest, InstalledLocalesAreTheFoldersThatHoldTheFile)
{
    // Without a root: the utility library's location, the built data of these tests.
    EXPECT_EQ(ZEPTranslatorCache::installedLocales(QStringLiteral("app")),
              QStringList({QStringLiteral("de_DE"), QStringLiteral("fr_FR")}));

    // Created only now, as it redirects the default location away from the built data checked
    // above.
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    // The scratch root has no "translations" folder yet, which must give an empty list and no
    // message.
    EXPECT_TRUE(ZEPTranslatorCache::installedLocales(QStringLiteral("app")).isEmpty());
    ASSERT_TRUE(data.install(kGermanFile, QStringLiteral("pt_BR"), QStringLiteral("app.qm")));
    // A file without the ".qm" suffix counts too, so "de" belongs in the expected list.
    ASSERT_TRUE(data.install(kGermanFile, QStringLiteral("de"), QStringLiteral("app")));
    ASSERT_TRUE(data.install(kGermanFile, QStringLiteral("fr_FR"), QStringLiteral("other.qm")));
    // This makes "app.qm" a folder with a file inside it. It bears the right name but is no
    // translation file, so en_US must not be listed.
    ASSERT_TRUE(data.install(kGermanFile, QStringLiteral("en_US"), QStringLiteral("app.qm/inner.qm")));
    // Here it_IT is a plain file among the locale folders and must be skipped.
    ASSERT_TRUE(data.plant(kGermanFile, QStringLiteral("translations/it_IT")));
    // pt_BR was installed before de, so the expected order is that of the names and not of
    // creation.
    const QStringList expected{QStringLiteral("de"), QStringLiteral("pt_BR")};
    EXPECT_EQ(ZEPTranslatorCache::installedLocales(QStringLiteral("app")), expected);
    EXPECT_EQ(ZEPTranslatorCache::installedLocales(QStringLiteral("other")), QStringList{QStringLiteral("fr_FR")});

    ZEPTranslatorCache::setDataRoot(data.root());
    // The same folder, now reached as the root set in code, must give the same list as through the
    // environment.
    EXPECT_EQ(ZEPTranslatorCache::installedLocales(QStringLiteral("app")), expected);
    EXPECT_TRUE(log.messages().isEmpty());

    EXPECT_TRUE(ZEPTranslatorCache::installedLocales(QStringLiteral("../app")).isEmpty());
    // A listing asks for no particular location, so this message leaves out the location part that
    // refusal() writes.
    EXPECT_EQ(log.messages(),
              QStringList{QStringLiteral("Error  Refused translation file \"../app\": a name must not "
                                         "be empty or absolute, nor hold \"/\", \"\\\", \"..\" "
                                         "or U+0000")});
}

// --- The application's client ---------------------------------------------------

static_assert(!std::is_copy_constructible<ZEPTranslatorCache::Client>::value, "a client is one reference");
static_assert(!std::is_copy_assignable<ZEPTranslatorCache::Client>::value, "a client is one reference");

// The count goes 1 for the application and 2 for the component, back to 1 when the component ends,
// 2 and 1 for the explicit pair, and 0 when the application ends. Only that last step may delete
// the translator.
TEST_F(TranslatorCacheTest, ClientHoldsTheCacheForItsLifetime)
{
    // Declared outside the block, so it can still be examined after the last client is gone.
    QPointer<QTranslator> loaded;
    {
        ZEPTranslatorCache::Client application;
        {
            ZEPTranslatorCache::Client component;
            // Loaded while the component exists, to show that a translator belongs to the cache
            // and not to the client under which it was requested.
            loaded = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
            ASSERT_FALSE(loaded.isNull());
        }
        // A component that comes and goes does not tear the cache down under the application.
        ZEPTranslatorCache::retain();
        ZEPTranslatorCache::release();
        EXPECT_FALSE(loaded.isNull());
        EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")),
                  loaded.data());
        EXPECT_TRUE(log.messages().isEmpty());
    }
    EXPECT_TRUE(loaded.isNull());
    // The log was still empty inside the block, so this one line comes from the end of the
    // application's client.
    EXPECT_EQ(log.messages(), QStringList{kTeardownLine});
}
