#include "RowName.h"
#include "TranslationTestSupport.h"

#include <zepbase/ZEPTranslatorCache.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTranslator>

#include <ostream>
#include <vector>

namespace {

const QString kTeardownLine = QStringLiteral("Deleting Translator Cache");

QString german(QTranslator* translator)
{
    return translator ? translator->translate("ctx", "Hello", "") : QStringLiteral("<no translator>");
}

} // namespace

// --- Lifecycle -----------------------------------------------------------------

enum class Op { Retain, Release, Reset, Locales, Load };

struct Step
{
    Op op;
    bool tearsDown; // this step logs the teardown line and deletes the translators
};

struct LifecycleCase
{
    const char* name;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& os, const LifecycleCase& c)
{
    return os << c.name;
}

class TranslatorCacheLifecycle : public TranslatorCacheTest, public ::testing::WithParamInterface<LifecycleCase>
{
};

// Runs the steps and checks after each one whether the cache was torn down: only
// then is the teardown line logged (once) and a translator loaded earlier deleted.
TEST_P(TranslatorCacheLifecycle, TearsDownExactlyWhenTheCountReachesZero)
{
    QPointer<QTranslator> loaded; // null again once the cache deletes it
    bool haveLoaded = false;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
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
            EXPECT_EQ(ZEPTranslatorCache::availableLocales().size(), 16);
            break;
        case Op::Load:
            loaded = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
            ASSERT_FALSE(loaded.isNull());
            haveLoaded = true;
            break;
        }
        EXPECT_EQ(log.messages(), step.tearsDown ? QStringList{kTeardownLine} : QStringList());
        if (haveLoaded) {
            const bool deletedHere = step.tearsDown || step.op == Op::Reset;
            EXPECT_EQ(loaded.isNull(), deletedHere);
            if (deletedHere)
                haveLoaded = false;
        }
    }
}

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
    const QStringList expected{
        QStringLiteral("cs_CZ"), QStringLiteral("de_DE"), QStringLiteral("en_CA"), QStringLiteral("en_US"),
        QStringLiteral("es_ES"), QStringLiteral("fr_FR"), QStringLiteral("hu_HU"), QStringLiteral("it_IT"),
        QStringLiteral("ja_JP"), QStringLiteral("ko_KR"), QStringLiteral("pl_PL"), QStringLiteral("pt_BR"),
        QStringLiteral("pt_PT"), QStringLiteral("ru_RU"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW")};
    EXPECT_EQ(ZEPTranslatorCache::availableLocales(), expected);
    ASSERT_NE(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
    ZEPTranslatorCache::reset();
    ZEPTranslatorCache::reset();
    EXPECT_EQ(ZEPTranslatorCache::availableLocales(), expected);
    EXPECT_TRUE(log.messages().isEmpty());
}

// --- Loading and caching -------------------------------------------------------

TEST_F(TranslatorCacheTest, LoadsTheBuiltFileFromTheLocaleDirectory)
{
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

TEST_F(TranslatorCacheTest, RepeatedRequestGivesTheSamePointerWithoutReadingTheFileAgain)
{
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

    QTranslator* other = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("fr_FR"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
}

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
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), QStringLiteral("en_US"),
                             QStringLiteral("app.qm")));
    EXPECT_NE(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("en_US")), nullptr);
    // en_CA is an offered alias of en_US, but the request is taken as it stands.
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("en_CA")), nullptr);

    QFile garbage(data.pathOf(QStringLiteral("en_US"), QStringLiteral("broken.qm")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a translation file");
    garbage.close();
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("broken"), QStringLiteral("en_US")), nullptr);
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QString(), QString()), nullptr);
}

// Two requests whose cache keys ("%1:%2" filled by two successive arg() calls, file
// name first) are equal share one translator, although only the first one's file exists.
struct KeySharingCase
{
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

TEST_P(TranslatorCacheKeySharing, SameKeyGivesTheSameTranslator)
{
    const KeySharingCase& c = GetParam();
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), c.storedLocation,
                             c.storedFile + QStringLiteral(".qm")));

    QTranslator* first = ZEPTranslatorCache::translatorForLocale(c.firstFile, c.firstLocation);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(c.secondFile, c.secondLocation), first);
}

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

TEST_F(TranslatorCacheTest, ResetDeletesTheTranslatorsAndTheNextRequestLoadsTheFileAnew)
{
    ScratchDataDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(data.install(builtTranslation(QStringLiteral("de_DE"), QStringLiteral("app")), QStringLiteral("de_DE"),
                             QStringLiteral("app.qm")));
    ZEPTranslatorCache::retain();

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
    EXPECT_EQ(after->translate("ctx", "Hello", ""), QStringLiteral("Bonjour"));

    ZEPTranslatorCache::reset();
    ASSERT_TRUE(data.remove(QStringLiteral("de_DE"), QStringLiteral("app.qm")));
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), nullptr);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(TranslatorCacheTest, InstancesCopyTheirOwnMapAndTouchNoTranslator)
{
    QPointer<QTranslator> loaded
        = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_FALSE(loaded.isNull());
    {
        ZEPTranslatorCache a;
        ZEPTranslatorCache b(a);
        ZEPTranslatorCache c;
        c = b;
    }
    EXPECT_FALSE(loaded.isNull());
    EXPECT_EQ(ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE")), loaded.data());
}
