// One request from end to end: a component keeps its settings in a dictionary, shows
// a status line built from them in German and in a locale without a translation
// file, and stores the settings as text and reads them back.
//
// Run with ORVOUTIL_DATA_DIR pointing at the directory that holds
// translations/de_DE/settings.qm, which zepbase_add_translations compiles (the
// run-demo target does this).

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPTranslatorCache.h>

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

int main()
{
    qInstallMessageHandler(showLibraryLog);
    ZEPTranslatorCache::retain();

    say(QStringLiteral("1. The component's settings"));
    // A ZEPRef holds the creator's reference and gives it back with release() when it
    // goes. A std::unique_ptr would delete the dictionary instead, while the list below
    // still holds it.
    const auto settings = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    // Values that go into texts are stored encoded; the title is localizable:
    // context, source text and an empty disambiguation.
    settings->set(QStringLiteral("user"), marshalString(QStringLiteral("Kim Lee")));
    settings->set(QStringLiteral("title"),
                  marshalStringList({QStringLiteral("Settings"), QStringLiteral("Account settings"), QString()}));
    for (const QString& key : settings->keys())
        say(QStringLiteral("   %1 = %2").arg(key, settings->getString(key)));

    say(QStringLiteral("2. Translators for the file \"settings\""));
    QTranslator* german = ZEPTranslatorCache::translatorForLocale(QStringLiteral("settings"), QStringLiteral("de_DE"));
    QTranslator* germanAgain
        = ZEPTranslatorCache::translatorForLocale(QStringLiteral("settings"), QStringLiteral("de_DE"));
    QTranslator* french = ZEPTranslatorCache::translatorForLocale(QStringLiteral("settings"), QStringLiteral("fr_FR"));
    say(QStringLiteral("   de_DE: loaded %1, second request served from the cache %2")
            .arg(yesNo(german), yesNo(german && german == germanAgain)));
    say(QStringLiteral("   fr_FR: no file, null translator %1").arg(yesNo(!french)));

    say(QStringLiteral("3. The status line"));
    ZEPDictionaryList dictionaries;
    dictionaries.append(settings.get()); // the list takes a reference of its own
    const QString message = marshalStringList(
        {QStringLiteral("Settings"), QStringLiteral("%{title}: signed in as %{user}"), QStringLiteral("status line")});
    const struct
    {
        const char* locale;
        QTranslator* translator;
    } runs[] = {{"de_DE", german}, {"fr_FR", french}};
    for (const auto& run : runs) {
        const QString pattern = ZEPTranslatorCache::localizeString(message, run.translator, nullptr);
        say(QStringLiteral("   %1: %2").arg(QLatin1String(run.locale), pattern));
        const QString line = dictionaries.interpolateString(pattern, run.translator);
        say(QStringLiteral("   %1: %2").arg(QLatin1String(run.locale), line));
    }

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
