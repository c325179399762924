/*
 * Checks what the translatable macros produce and follows those values through the two places that
 * use them. Their encoded text goes to localizeString() with the German translator, then into a
 * dictionary, where it is marshalled and interpolated.
 */
#include "TranslationTestSupport.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPTranslatable.h>
#include <zepbase/ZEPTranslatorCache.h>

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTranslator>

// The macros give the string value of the encoded three-item list, from UTF-8
// literals, which the translator cache translates and the dictionary stores as text.
TEST_F(TranslatorCacheTest, TranslatableValuesAreTheEncodedListOfTheirTexts)
{
    const ZEPValue title = ZEP_TRANSLATABLE("Settings", "Account settings");
    EXPECT_EQ(title.type(), eString);
    // "#3:" gives the item count, and two commas separate the three items: the last one stands
    // before an empty disambiguation. The space is written as "!20".
    EXPECT_EQ(title.asString(), QStringLiteral("#3:Settings,Account!20settings,"));
    EXPECT_EQ(ZEP_TRANSLATABLE3("ctx", "Open", "verb").asString(),
              marshalStringList({QStringLiteral("ctx"), QStringLiteral("Open"), QStringLiteral("verb")}));

    QTranslator* german = ZEPTranslatorCache::translatorForLocale(QStringLiteral("app"), QStringLiteral("de_DE"));
    ASSERT_NE(german, nullptr);
    const auto localized = [german](const ZEPValue& value) {
        return ZEPTranslatorCache::localizeString(value.asString(), german, nullptr);
    };
    EXPECT_EQ(localized(ZEP_TRANSLATABLE("ctx", "Hello")), QStringLiteral("Hallo"));
    EXPECT_EQ(localized(ZEP_TRANSLATABLE3("ctx", "Open", "verb")), QString::fromUtf8("Öffnen"));
    // The same source text has two translations here, so the third item must reach the lookup.
    EXPECT_EQ(localized(ZEP_TRANSLATABLE3("ctx", "Open", "state")), QString::fromUtf8("Geöffnet"));
    EXPECT_EQ(localized(ZEP_TRANSLATABLE("ctx", "Café")), QStringLiteral("Kaffeehaus"));
    // A text without a translation comes back as its source text, not empty.
    EXPECT_EQ(localized(ZEP_TRANSLATABLE("ctx", "Not translated")), QStringLiteral("Not translated"));

    // The plural forms' macros give the same values; the count picks the form.
    EXPECT_EQ(ZEP_TRANSLATABLE_N("ctx", "%n file(s)"), ZEP_TRANSLATABLE("ctx", "%n file(s)"));
    EXPECT_EQ(ZEP_TRANSLATABLE_N3("ctx", "Open", "verb"), ZEP_TRANSLATABLE3("ctx", "Open", "verb"));
    EXPECT_EQ(
        ZEPTranslatorCache::localizeString(ZEP_TRANSLATABLE_N("ctx", "%n file(s)").asString(), german, nullptr, 3),
        QStringLiteral("3 Dateien"));

    const auto settings = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    settings->set(QStringLiteral("greeting"), ZEP_TRANSLATABLE("ctx", "Hello"));
    // Marshalling escapes the encoded list once more: "#" becomes "!23", ":" "!3a" and "," "!2c",
    // so "#3:ctx,Hello," turns into "!233!3actx!2cHello!2c".
    EXPECT_EQ(settings->marshal(), QStringLiteral("greeting=h!233!3actx!2cHello!2c"));
    ZEPDictionaryList list;
    list.append(settings.get());
    MessageCapture quiet;
    // Interpolation translates the stored value; the "!" outside the marker stays as it is.
    EXPECT_EQ(list.interpolateString(QStringLiteral("%{greeting}!"), german), QStringLiteral("Hallo!"));
}
