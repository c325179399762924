// One request from end to end: a component keeps its settings in a dictionary, shows
// a status line built from them in the user's language (Austrian German, served by
// the de_DE translation) and in a locale without a translation file, and stores the
// settings as text and reads them back.
//
// The translations are compiled by zepbase_add_translations into data/ beside the
// program, which tells the translator cache so in code; the zepbase_example_settings_lupdate
// target brings translations/de_DE/settings.ts up to date with this file.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPTranslatable.h>
#include <zepbase/ZEPTranslatorCache.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTranslator>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The library writes its debug lines ("<process id>:<text>") to the Qt message
// handler of the process; this one shows them where they arrive, between the
// example's own lines.
void showLibraryLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    say(QStringLiteral("      log: ") + message);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(showLibraryLog);
    ZEPTranslatorCache::retain();
    // The translations are installed with the program: data/translations/<locale>/.
    ZEPTranslatorCache::setDataRoot(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));

    say(QStringLiteral("1. The component's settings"));
    // A ZEPRef holds the creator's reference and gives it back with release() when it
    // goes. A std::unique_ptr would delete the dictionary instead, while the list below
    // still holds it.
    const auto settings = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    // Values that go into texts are stored encoded; the title is translatable: its
    // context, source text and an empty disambiguation, written so that lupdate finds it.
    settings->set(QStringLiteral("user"), marshalString(QStringLiteral("Kim Lee")));
    settings->set(QStringLiteral("title"), ZEP_TRANSLATABLE("Settings", "Account settings"));
    for (const QString& key : settings->keys())
        say(QStringLiteral("   %1 = %2").arg(key, settings->getString(key)));

    say(QStringLiteral("2. Translators for the file \"settings\""));
    say(QStringLiteral("   installed: ")
        + ZEPTranslatorCache::installedLocales(QStringLiteral("settings")).join(QLatin1Char(' ')));
    // de_AT has no folder of its own: the cache tries de_AT, de, then de_DE.
    const QLocale austrian(QStringLiteral("de_AT"));
    QTranslator* german = ZEPTranslatorCache::translatorForLocale(QStringLiteral("settings"), austrian);
    QTranslator* germanAgain
        = ZEPTranslatorCache::translatorForLocale(QStringLiteral("settings"), QStringLiteral("de_DE"));
    say(QStringLiteral("   de_AT: loaded %1, the de_DE translator from the cache %2")
            .arg(yesNo(german), yesNo(german && german == germanAgain)));
    QTranslator* french
        = ZEPTranslatorCache::translatorForLocale(QStringLiteral("settings"), QLocale(QStringLiteral("fr_FR")));
    say(QStringLiteral("   fr_FR: no file, null translator %1").arg(yesNo(!french)));

    say(QStringLiteral("3. The status line"));
    // The settings hold what the user typed: their values go in as they stand, never
    // read for placeholders of their own. The list takes a reference of its own.
    ZEPDictionaryList dictionaries;
    dictionaries.appendLiteral(settings.get());
    const QString message = ZEP_TRANSLATABLE3("Settings", "%{title}: signed in as %{user}", "status line").asString();
    const struct
    {
        const char* locale;
        QTranslator* translator;
    } runs[] = {{"de_AT", german}, {"fr_FR", french}};
    for (const auto& run : runs) {
        const QString pattern = ZEPTranslatorCache::localizeString(message, run.translator, nullptr);
        say(QStringLiteral("   %1: %2").arg(QLatin1String(run.locale), pattern));
        const QString line = dictionaries.interpolateString(pattern, run.translator);
        say(QStringLiteral("   %1: %2").arg(QLatin1String(run.locale), line));
    }
    // A name typed with a placeholder in it stays as typed.
    const auto typed = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary(settings.get()));
    typed->set(QStringLiteral("user"), marshalString(QStringLiteral("Kim %{title}")));
    ZEPDictionaryList typedList;
    typedList.appendLiteral(typed.get());
    const QString typedLine
        = typedList.interpolateString(ZEPTranslatorCache::localizeString(message, german, nullptr), german);
    say(QStringLiteral("   de_AT, a name typed as \"Kim %{title}\": ") + typedLine);

    say(QStringLiteral("4. Stored as text and read back"));
    const QString stored = settings->marshal();
    say(QStringLiteral("   ") + stored);
    // unmarshal() hands its caller a reference, which the ZEPRef takes over.
    const auto restored = ZEPRef<ZEPDictionary>::adopt(ZEPDictionary::unmarshal(stored));
    const bool sameKeys = restored->keys() == settings->keys();
    const bool sameText = restored->marshal() == stored;
    const bool equal = sameKeys && sameText;
    say(QStringLiteral("   read back: same keys %1, same text %2").arg(yesNo(sameKeys), yesNo(sameText)));

    say(QStringLiteral("5. Releasing the translator cache"));
    ZEPTranslatorCache::release();

    say(equal ? QStringLiteral("done") : QStringLiteral("FAILED: the settings did not read back equal"));
    return equal ? 0 : 1;
}
