// Shows texts of the code and of a data file in German, through the translation file
// that lupdate kept and lrelease compiled: the data root is set in code, and the
// Austrian locale falls back to the "de" folder.

#include "texts.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPDictionaryList.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPTranslatorCache.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ZEPTranslatorCache::Client translations;
    ZEPTranslatorCache::setDataRoot(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
    QTranslator* german
        = ZEPTranslatorCache::translatorForLocale(QStringLiteral("notes"), QLocale(QStringLiteral("de_AT")));

    const auto texts = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    addTexts(*texts);
    const auto defaults = ZEPDictionary::loadFromFile(QStringLiteral(NOTES_DEFAULTS));
    if (!german || !defaults)
        return 1;
    ZEPDictionaryList list;
    list.append(texts.get());
    list.append(defaults.get());
    const QString line = list.interpolateString(QStringLiteral("%{account} | %{title}"), german);
    const QString locales = ZEPTranslatorCache::installedLocales(QStringLiteral("notes")).join(QLatin1Char(' '));
    std::printf("installed locales: %s\n%s\n", locales.toUtf8().constData(), line.toUtf8().constData());
    return 0;
}
