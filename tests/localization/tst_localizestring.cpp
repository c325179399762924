/*
 * Checks how encoded values become display text, with and without a translator and a count. A case
 * hands localizeString() an encoded text, where a list of three items stands for context, source
 * and disambiguation, and compares the result with a fixed text or with what Qt's own translate()
 * gives. Further tests put such values into dictionaries and expect interpolateString() to treat
 * them alike. Translators come from the built app.qm files through the cache, which each test
 * retains, or holds through a Client, before asking for one. The base fixture releases whatever is
 * left afterwards.
 */
#include "RowName.h"
#include "TranslationTestSupport.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPTranslatorCache.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <QtCore/QTranslator>

#include <limits>
#include <ostream>

namespace {

QString list(const QStringList& items)
{
    // Gives the encoding that other cases spell out by hand, as in "#3:ctx,Hello,": the item
    // count, a colon, then the items separated by commas.
    return marshalStringList(items);
}

} // namespace

// The cases are built before any fixture has loaded a translator, so they can only name the one
// they want; the test body turns the name into a pointer.
enum class Translator { None, German };

struct LocalizeCase
{
    const char* name;
    QString text;
    Translator translator;
    QString expected;
};

std::ostream& operator<<(std::ostream& os, const LocalizeCase& c)
{
    return os << c.name;
}

// The German translator comes from the built de_DE/app.qm through the cache.
class LocalizeString : public TranslatorCacheTest, public ::testing::WithParamInterface<LocalizeCase>
{
protected:
    void SetUp() override
    {
        // Retained before the translator is requested and not released here: the base class's
        // TearDown() does that, also when the assertion below fails.
        ZEPTranslatorCache::retain();
        m_german = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
        ASSERT_NE(m_german, nullptr);
    }

    // Obtained from the cache and not deleted by the fixture; it is to be used only while the
    // cache is retained.
    QTranslator* m_german = nullptr;
};

TEST_P(LocalizeString, GivesTheDisplayTextAndAlwaysSetsFound)
{
    const LocalizeCase& c = GetParam();
    QTranslator* translator = c.translator == Translator::German ? m_german : nullptr;

    // Starts as false, so the check below proves that the call wrote to it.
    bool found = false;
    EXPECT_EQ(ZEPTranslatorCache::localizeString(c.text, translator, &found), c.expected);
    EXPECT_TRUE(found) << "the flag is set on every path";
    // The flag is optional: a null pointer is accepted and leaves the result unchanged.
    EXPECT_EQ(ZEPTranslatorCache::localizeString(c.text, translator, nullptr), c.expected);
    EXPECT_TRUE(log.messages().isEmpty());
}

// An escape is "!" and two hex digits for one UTF-8 byte, so "Caf!c3!a9!20100!25" reads as "Café",
// a blank, "100" and "%". "#1:a!2121b" is decoded to "a!21b" as a list item and then to "a!b".
// "#2:a!21" announces two items but holds one, so it is no list and is decoded as plain text to
// "#2:a!". A real list of two or four items comes back with its escapes untouched.
INSTANTIATE_TEST_SUITE_P(
    Paths, LocalizeString,
    ::testing::Values(
        LocalizeCase{"EmptyText", QString(), Translator::German, QString()},
        LocalizeCase{"EmptyTextWithoutTranslator", QStringLiteral(""), Translator::None, QStringLiteral("")},
        // Three items: context, source, disambiguation.
        LocalizeCase{"ThreeItemsTranslated", list({QStringLiteral("ctx"), QStringLiteral("Hello"), QString()}),
                     Translator::German, QStringLiteral("Hallo")},
        LocalizeCase{"ThreeItemsEmptyDisambiguationWrittenOut", QStringLiteral("#3:ctx,Hello,"), Translator::German,
                     QStringLiteral("Hallo")},
        LocalizeCase{"ThreeItemsDisambiguationPicksTheEntry",
                     list({QStringLiteral("ctx"), QStringLiteral("Open"), QStringLiteral("verb")}), Translator::German,
                     QString::fromUtf8("Öffnen")},
        LocalizeCase{"ThreeItemsOtherDisambiguation",
                     list({QStringLiteral("ctx"), QStringLiteral("Open"), QStringLiteral("state")}), Translator::German,
                     QString::fromUtf8("Geöffnet")},
        LocalizeCase{"ThreeItemsSourceAskedAsUtf8", list({QStringLiteral("ctx"), QString::fromUtf8("Café"), QString()}),
                     Translator::German, QStringLiteral("Kaffeehaus")},
        LocalizeCase{"ThreeItemsTranslatorLacksEntry",
                     list({QStringLiteral("ctx"), QStringLiteral("Good night"), QString()}), Translator::German,
                     QStringLiteral("Good night")},
        LocalizeCase{"ThreeItemsContextMatters", list({QStringLiteral("ctx"), QStringLiteral("Goodbye"), QString()}),
                     Translator::German, QStringLiteral("Goodbye")},
        LocalizeCase{"ThreeItemsOtherContext", list({QStringLiteral("other"), QStringLiteral("Goodbye"), QString()}),
                     Translator::German, QStringLiteral("Auf Wiedersehen")},
        LocalizeCase{"ThreeItemsNullTranslatorGivesSource", QStringLiteral("#3:ctx,Hello!20there,"), Translator::None,
                     QStringLiteral("Hello there")},
        // One item: the list item is decoded, then decoded once more as an encoded string.
        LocalizeCase{"OneItemListDecodedTwice", QStringLiteral("#1:a!2121b"), Translator::German,
                     QStringLiteral("a!b")},
        LocalizeCase{"PlainEncodedString", QStringLiteral("Caf!c3!a9!20100!25"), Translator::German,
                     QString::fromUtf8("Café 100%")},
        LocalizeCase{"PlainTextWithoutEscapes", QStringLiteral("plain words"), Translator::German,
                     QStringLiteral("plain words")},
        LocalizeCase{"NotAListBecauseCountDiffers", QStringLiteral("#2:a!21"), Translator::German,
                     QStringLiteral("#2:a!")},
        // Any other count: the text as given, not decoded.
        LocalizeCase{"NoItems", QStringLiteral("#0:"), Translator::German, QStringLiteral("#0:")},
        LocalizeCase{"TwoItems", QStringLiteral("#2:ctx,Hello!21"), Translator::German,
                     QStringLiteral("#2:ctx,Hello!21")},
        LocalizeCase{"FourItems", QStringLiteral("#4:ctx,Hello,,x"), Translator::None,
                     QStringLiteral("#4:ctx,Hello,,x")}),
    rowName);

TEST_F(TranslatorCacheTest, BadEscapeInALocalizableStringIsLoggedAndCutShort)
{
    // "zz" is not a pair of hex digits, so decoding ends there and returns what came before it,
    // "ab". The log line carries the whole input and the offending pair.
    EXPECT_EQ(ZEPTranslatorCache::localizeString(QStringLiteral("ab!zz"), nullptr, nullptr), QStringLiteral("ab"));
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Error  Could not decode escape in string: ab!zz (zz)")});
}

// Interpolation with a real translator: the first dictionary that holds a name
// answers, even when its value has no translation and a later one's has.
TEST_F(TranslatorCacheTest, InterpolationTranslatesThroughTheFirstHolder)
{
    ZEPTranslatorCache::retain();
    QTranslator* german = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_NE(german, nullptr);

    // The test holds its own reference to both dictionaries and gives it up with release(), not
    // delete. The inner block makes sure that the lists using them are gone by then.
    auto* component = new ZEPDictionary;
    component->set(QStringLiteral("greeting"), list({QStringLiteral("ctx"), QStringLiteral("Hello"), QString()}));
    component->set(QStringLiteral("user"), marshalString(QStringLiteral("Kim Lee")));
    auto* fallback = new ZEPDictionary;
    fallback->set(QStringLiteral("greeting"), list({QStringLiteral("ctx"), QStringLiteral("Goodbye"), QString()}));
    fallback->set(QStringLiteral("farewell"), list({QStringLiteral("other"), QStringLiteral("Goodbye"), QString()}));
    {
        ZEPDictionaryList dictionaries;
        dictionaries.append(component);
        dictionaries.append(fallback);
        const QString text = QStringLiteral("%{greeting}, %{user}! %{farewell}.");
        // "greeting" is in both dictionaries and comes from component as "Hallo". "farewell" is
        // only in fallback, under the context "other", where "Goodbye" has a translation.
        EXPECT_EQ(dictionaries.interpolateString(text, german), QStringLiteral("Hallo, Kim Lee! Auf Wiedersehen."));
        EXPECT_EQ(dictionaries.interpolateString(text, nullptr), QStringLiteral("Hello, Kim Lee! Goodbye."));

        // With the order turned round, "greeting" resolves to fallback's "Goodbye" in the context
        // "ctx", which has no German entry. The source text is the answer, although component
        // could have given "Hallo".
        ZEPDictionaryList reversed;
        reversed.append(fallback);
        reversed.append(component);
        EXPECT_EQ(reversed.interpolateString(QStringLiteral("%{greeting}"), german), QStringLiteral("Goodbye"));
    }
    component->release();
    fallback->release();
    // Balances the retain() at the start of the test, after the last use of the German translator.
    ZEPTranslatorCache::release();
}

// --- Counts ----------------------------------------------------------------------

// With a count, a localizable string gives what QCoreApplication::translate gives
// with the same translator installed: the plural form that the translation's
// language picks, "%n" and "%Ln" filled the same way in translations and in source
// texts without one, for a negative count nothing filled.
TEST_F(TranslatorCacheTest, CountGivesWhatQCoreApplicationTranslateGives)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it exists, so both
    // are locals declared ahead of it. The name is a writable array because argv holds char*.
    int argc = 1;
    char program[] = "tst_localizestring";
    char* argv[] = {program, nullptr};
    QCoreApplication application(argc, argv);
    // Takes the place of the retain() call that other tests make before they ask for a translator.
    ZEPTranslatorCache::Client translations;
    // A default-constructed QLocale is the current default, saved here so that it can be put back
    // at the end.
    const QLocale previous;
    // "%Ln" is formatted with the default locale, so fixing it makes grouping visible and
    // independent of the machine: 1234567 becomes "1.234.567", while "%n" stays "1234567".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // Several texts end in "%" or "%L", where a scan for the next character could run past the
    // end. Others place markers side by side or behind a second "%", where a replacement could
    // resume at the wrong position.
    const char* const sources[]
        = {"%n file(s)", "%Ln byte(s)", "Hello", "x %n %Ln %L %%n %n%", "%L", "%", "%Lx%n", "%%Ln", "%1 %n", "%n%n%Ln"};
    // -1 is the value for "no count". 0 separates German from French, which uses the singular for
    // it, and the largest int checks the full width of the number.
    const int counts[] = {-1, 0, 1, 2, 5, 1234567, std::numeric_limits<int>::max()};
    for (const char* locale : {"de_DE", "fr_FR"}) {
        QTranslator* translator = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QLatin1String(locale));
        ASSERT_NE(translator, nullptr) << locale;
        // translate() consults installed translators, whereas localizeString() gets the same one
        // as an argument, so both sides draw on the same entries.
        application.installTranslator(translator);
        for (const char* source : sources) {
            const QString text = list({QStringLiteral("ctx"), QString::fromUtf8(source), QString()});
            for (int n : counts) {
                // The expected text comes from Qt itself, so the test holds for every source and
                // count without a table of results.
                EXPECT_EQ(ZEPTranslatorCache::localizeString(text, translator, nullptr, n),
                          QCoreApplication::translate("ctx", source, "", n))
                    << locale << " \"" << source << "\" n=" << n;
            }
        }
        // Without this the German translator would still be installed in the French round, and
        // translate() would fall back to it for any source the French file lacks.
        application.removeTranslator(translator);
    }
    QLocale::setDefault(previous);
}

struct CountCase
{
    const char* name;
    QString text;
    const char* locale; // null: no translator
    // A negative value means that no count applies, and "%n" is then left in the text.
    int n;
    QString expected;
};

std::ostream& operator<<(std::ostream& os, const CountCase& c)
{
    return os << c.name;
}

class LocalizeStringCount : public TranslatorCacheTest, public ::testing::WithParamInterface<CountCase>
{
};

TEST_P(LocalizeStringCount, PicksThePluralFormAndFillsOnlyLocalizableLists)
{
    const CountCase& c = GetParam();
    ZEPTranslatorCache::retain();
    // Stays null for cases without a locale, which makes localizeString() work on the source text.
    QTranslator* translator = nullptr;
    if (c.locale) {
        translator = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QLatin1String(c.locale));
        ASSERT_NE(translator, nullptr);
    }
    bool found = false;
    EXPECT_EQ(ZEPTranslatorCache::localizeString(c.text, translator, &found, c.n), c.expected);
    EXPECT_TRUE(found);
    EXPECT_TRUE(log.messages().isEmpty());
}

// "!25n!20file!28s!29" decodes to "%n file(s)", the source text of the plural entry. A count of 0
// gives the plural "0 Dateien" in German but the singular "0 fichier" in French. In the last three
// cases a "%n" from a value that is not a three-item list stays as it is, even with a count of 2:
// "#1:!2125n" becomes "!25n" and then "%n".
INSTANTIATE_TEST_SUITE_P(
    Plurals, LocalizeStringCount,
    ::testing::Values(
        CountCase{"GermanOne", QStringLiteral("#3:ctx,!25n!20file!28s!29,"), "de_DE", 1, QStringLiteral("1 Datei")},
        CountCase{"GermanZeroIsPlural", QStringLiteral("#3:ctx,!25n!20file!28s!29,"), "de_DE", 0,
                  QStringLiteral("0 Dateien")},
        CountCase{"GermanMany", QStringLiteral("#3:ctx,!25n!20file!28s!29,"), "de_DE", 2, QStringLiteral("2 Dateien")},
        CountCase{"FrenchZeroIsSingular", QStringLiteral("#3:ctx,!25n!20file!28s!29,"), "fr_FR", 0,
                  QStringLiteral("0 fichier")},
        CountCase{"FrenchMany", QStringLiteral("#3:ctx,!25n!20file!28s!29,"), "fr_FR", 2, QStringLiteral("2 fichiers")},
        CountCase{"NoTranslatorFillsTheSource", QStringLiteral("#3:ctx,!25n!20file!28s!29,"), nullptr, 2,
                  QStringLiteral("2 file(s)")},
        CountCase{"NegativeCountFillsNothing", QStringLiteral("#3:ctx,!25n!20file!28s!29,"), nullptr, -1,
                  QStringLiteral("%n file(s)")},
        // Values that are no localizable list are decoded (or given back) as without a count.
        CountCase{"PlainValueKeepsItsPercentN", QStringLiteral("!25n"), "de_DE", 2, QStringLiteral("%n")},
        CountCase{"OneItemListKeepsItsPercentN", QStringLiteral("#1:!2125n"), "de_DE", 2, QStringLiteral("%n")},
        CountCase{"TwoItemsGivenBack", QStringLiteral("#2:ctx,!25n"), "de_DE", 2, QStringLiteral("#2:ctx,!25n")}),
    rowName);

TEST_F(TranslatorCacheTest, InterpolationWithACountPicksThePluralForms)
{
    ZEPTranslatorCache::Client translations;
    QTranslator* german = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_NE(german, nullptr);

    auto* status = new ZEPDictionary;
    status->set(QStringLiteral("files"), list({QStringLiteral("ctx"), QStringLiteral("%n file(s)"), QString()}));
    status->set(QStringLiteral("folder"), marshalString(QStringLiteral("Bilder")));
    {
        ZEPDictionaryList dictionaries;
        dictionaries.append(status);
        // The count applies to the whole text, but only "files" holds a localizable list. With 7
        // it becomes "7 Dateien", while "folder" is merely decoded to "Bilder".
        const QString text = QStringLiteral("%{files} in %{folder}");
        EXPECT_EQ(dictionaries.interpolateString(text, german, 1), QStringLiteral("1 Datei in Bilder"));
        EXPECT_EQ(dictionaries.interpolateString(text, german, 7), QStringLiteral("7 Dateien in Bilder"));
        // Drops what the two calls above logged, so the messages checked below belong to the next
        // call.
        log.clear();
        // Without a count "%n" stays in the text, and the form used is "Datei", the one that a
        // count of 1 picks.
        EXPECT_EQ(dictionaries.interpolateString(text, german), QStringLiteral("%n Datei in Bilder"));
        // One message per placeholder, in the order of the text, each showing the value after
        // translation.
        EXPECT_EQ(log.messages(),
                  QStringList({QStringLiteral("found rep: %n Datei for files"),
                               QStringLiteral("found rep: Bilder for folder")}));
    }
    // Comes after the inner block, so the list that refers to the dictionary has already been
    // destroyed.
    status->release();
}
