#include <zepbase/ZEPTranslatorCache.h>

#include "ZEPTranslatorCache_p.h"
#include "foundation/ZEPText_p.h"

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPStrings.h>

#include <orvoutil/orvoutil.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

#include <algorithm>
#include <utility>

namespace {

// The locales the product offers, separated by single blanks.
const char kBaseLocales[] = "cs_CZ de_DE en_US es_ES fr_FR hu_HU it_IT ja_JP ko_KR pl_PL pt_BR pt_PT ru_RU zh_CN zh_TW";

struct LocaleAlias
{
    const char* alias;
    const char* target;
};

// An alias is offered only when its target is. Closed by an empty entry.
const LocaleAlias kLocaleAliases[] = {
    {"en_CA", "en_US"},
    {nullptr, nullptr},
};

// A name that can only stand for a file or folder inside the directory it is joined
// to: not empty, not absolute (to Qt on this platform, ":" resources included), no
// separator, no parent step, and no NUL, which would cut the text short on its way
// through the utility library's zero-terminated strings. One scan: the cache runs it
// on every request, before the lookup, since a refused pair of names can make the
// same cache key as a plain pair.
bool isPlainName(const QString& name)
{
    const QChar* data = name.constData();
    const qsizetype size = name.size();
    bool colon = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        // Lower-case letters, "_" and all above: the bulk of a name, none of them looked for.
        if (c > u'\\')
            continue;
        switch (c) {
        case u'/':
        case u'\\':
        case 0:
            return false;
        case u'.':
            if (i + 1 < size && data[i + 1] == QLatin1Char('.'))
                return false;
            break;
        case u':':
            colon = true;
            break;
        default:
            break;
        }
    }
    // Without a separator, only a drive or a resource prefix makes a name absolute,
    // and both need a colon.
    return size > 0 && (!colon || !QDir::isAbsolutePath(name));
}

// One "Error " line for a request whose names are not plain; `what` names them.
void logRefusal(const QString& what)
{
    ZEPBase::logError(QLatin1String("Refused translation file ") + what
                      + QLatin1String(": a name must not be empty or absolute, nor hold \"/\", \"\\\", \"..\" "
                                      "or U+0000"));
}

QString quotedNames(const QString& fileName, const QString& locationName)
{
    return QLatin1Char('"') + fileName + QLatin1String("\" for location \"") + locationName + QLatin1Char('"');
}

// The folder set by setDataRoot(); null while the utility library's location applies.
// Kept apart from the record, which a teardown deletes, so that a root set once at
// start-up holds for the whole run.
QString& dataRootSetting()
{
    static QString root;
    return root;
}

// "<root>/translations/" with one separator after the root.
QString translationsFolderUnder(const QString& root)
{
    const bool separated = root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'));
    return root + (separated ? QLatin1String("translations/") : QLatin1String("/translations/"));
}

// The folder of the translation files for `locationName`, with a separator at its end:
// below the data root when one is set, otherwise where the utility library puts them.
QString locationFolder(const QString& locationName)
{
    const QString& root = dataRootSetting();
    if (!root.isEmpty())
        return translationsFolderUnder(root) + locationName + QLatin1Char('/');
    QByteArray location = locationName.toUtf8();
    TStr locationText(location.data());
    TStr directory = OrvoUtil::getOrvoFileLocation(OrvoFileType(2), locationText);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.toUtf16LE()));
}

// Whether `folder` (ending in a separator) holds `fileName` as Qt's search finds it
// first: "<fileName>.qm", or the name as it stands.
bool holdsFile(const QString& folder, const QString& fileName)
{
    return QFileInfo(folder + fileName + QLatin1String(".qm")).isFile() || QFileInfo(folder + fileName).isFile();
}

// The subtags of a BCP 47 tag from QLocale::uiLanguages(): its language, and its
// region when it has one (two letters or three digits), as "ll" and "TT".
void splitTag(const QString& tag, QString* language, QString* region)
{
    const QStringList parts = tag.split(QLatin1Char('-'));
    *language = parts.value(0);
    region->clear();
    for (int i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const bool letters = part.size() == 2 && part.at(0).isLetter() && part.at(1).isLetter();
        const bool digits = part.size() == 3 && part.at(0).isDigit() && part.at(1).isDigit() && part.at(2).isDigit();
        if (letters || digits) {
            *region = part;
            return;
        }
    }
}

// The locale folders to try for `locale`, most wanted first, each once. Its UI
// languages are taken in runs that share a language: every "ll_TT" of the run, then
// "ll", then the folder of the language's usual territory ("de" gives "de_DE",
// "zh-Hant" gives "zh_TW"). Qt 5 and Qt 6 list a locale's tags in different orders
// ("de", "de-DE" and "de-Latn-DE", "de-DE", "de"); taken in runs, both give the same.
QStringList localeFolders(const QLocale& locale)
{
    const QStringList tags = locale.uiLanguages();
    QStringList folders;
    const auto add = [&folders](const QString& name) {
        if (!name.isEmpty() && isPlainName(name) && !folders.contains(name))
            folders.append(name);
    };
    int first = 0;
    while (first < tags.size()) {
        QString language;
        QString region;
        splitTag(tags.at(first), &language, &region);
        int end = first;
        for (; end < tags.size(); ++end) {
            QString otherLanguage;
            splitTag(tags.at(end), &otherLanguage, &region);
            if (otherLanguage != language)
                break;
            if (!region.isEmpty())
                add(language + QLatin1Char('_') + region);
        }
        add(language);
        const QLocale tagged(tags.at(first));
#if QT_VERSION >= QT_VERSION_CHECK(6, 2, 0)
        add(QLocale(tagged.language(), tagged.script(), QLocale::AnyTerritory).name());
#else
        add(QLocale(tagged.language(), tagged.script(), QLocale::AnyCountry).name());
#endif
        first = end;
    }
    return folders;
}

// The translator of a pair of plain names, from the record's cache or loaded and
// cached; null when the file does not load.
QTranslator* cachedOrLoaded(ZEPTranslatorCachePrivate& record, const QString& fileName, const QString& locationName)
{
    if (!record.translators)
        record.translators = new QMap<QString, QTranslator*>;

    QString key;
    zeptext::fillTwoMarkers(key, QLatin1String(""), fileName, QLatin1String(":"), locationName);
    const auto cached = record.translators->constFind(key);
    if (cached != record.translators->constEnd())
        return cached.value();

    // Qt's own search tries "<name>.qm", then "<name>", then the name cut short at its
    // last "_" or "." and so on. Given the whole path, it would cut into the folders
    // as well and could end outside the data root (a root "/opt/my_app/data" reaching
    // "/opt/my.qm"), so the folder is handed over apart: only the file name is cut.
    QString path;
    if (dataRootSetting().isEmpty()) {
        QByteArray location = locationName.toUtf8();
        const QByteArray file = fileName.toUtf8();
        TStr locationText(location.data());
        TPath filePath(file.constData());
        TStr directory = OrvoUtil::getOrvoFileLocation(OrvoFileType(2), locationText);
        TStr joined = directory + filePath;
        TPath fullPath(joined);
        path = QString::fromUtf16(reinterpret_cast<const char16_t*>(fullPath.toUtf16LE()));
    } else {
        path = locationFolder(locationName) + fileName;
    }
    // The name holds no separator, so the path's last one ends the folder.
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    auto* translator = new QTranslator;
    if (!translator->load(path.mid(separator + 1), path.left(separator + 1), QString(), QString())) {
        delete translator;
        return nullptr;
    }
    record.translators->insert(key, translator);
    return translator;
}

// Fills a count into a translated text the way QCoreApplication::translate does: at
// each "%", "n" after it makes "%n" the number, "Ln" makes "%Ln" the number in the
// default locale's notation; the search goes on after what was put in. A negative
// count fills nothing.
void fillCount(QString& text, int n)
{
    if (n < 0)
        return;
    qsizetype percent = 0;
    qsizetype length = 0;
    while ((percent = text.indexOf(QLatin1Char('%'), percent + length)) != -1) {
        length = 1;
        if (percent + length == text.size())
            break;
        QString number;
        bool localized = false;
        if (text.at(percent + length) == QLatin1Char('L')) {
            ++length;
            if (percent + length == text.size())
                break;
            localized = true;
        }
        if (text.at(percent + length) == QLatin1Char('n')) {
            number = localized ? QStringLiteral("%L1").arg(n) : QString::number(n);
            ++length;
            text.replace(percent, length, number);
            length = number.size();
        }
    }
}

} // namespace

ZEPTranslatorCachePrivate* ZEPTranslatorCache::spd = nullptr;

ZEPTranslatorCache::Client::Client()
{
    ZEPTranslatorCache::retain();
}

ZEPTranslatorCache::Client::~Client()
{
    ZEPTranslatorCache::release();
}

ZEPTranslatorCache::ZEPTranslatorCache() = default;

ZEPTranslatorCache::ZEPTranslatorCache(const ZEPTranslatorCache& other)
    : m_translators(other.m_translators)
{
}

ZEPTranslatorCache& ZEPTranslatorCache::operator=(const ZEPTranslatorCache& other)
{
    m_translators = other.m_translators;
    return *this;
}

ZEPTranslatorCache::~ZEPTranslatorCache() = default;

void ZEPTranslatorCache::create()
{
    if (spd)
        return;
    auto* record = new ZEPTranslatorCachePrivate;
    const QStringList base = stringSplit(QLatin1String(kBaseLocales), QStringLiteral(" "));
    for (const QString& name : base)
        record->locales.insert(name);
    for (const LocaleAlias* entry = kLocaleAliases; entry->alias; ++entry) {
        if (record->locales.count(QLatin1String(entry->target)))
            record->locales.insert(QLatin1String(entry->alias));
    }
    spd = record;
}

void ZEPTranslatorCache::retain()
{
    create();
    spd->referenceCount = qint32(quint32(spd->referenceCount) + 1u);
}

void ZEPTranslatorCache::release()
{
    create();
    spd->referenceCount = qint32(quint32(spd->referenceCount) - 1u);
    if (spd->referenceCount > 0)
        return;
    ZEPBase::logDebug(QStringLiteral("Deleting Translator Cache"));
    reset();
    delete spd;
    spd = nullptr;
}

void ZEPTranslatorCache::reset()
{
    if (!spd || !spd->translators)
        return;
    // Detached first, so that nothing reached from a translator's destruction can
    // find a half-deleted map through the record.
    QMap<QString, QTranslator*>* translators = spd->translators;
    spd->translators = nullptr;
    for (QTranslator* translator : std::as_const(*translators))
        delete translator;
    delete translators;
}

QStringList ZEPTranslatorCache::availableLocales()
{
    create();
    QStringList names;
    names.reserve(int(spd->locales.size()));
    for (const QString& name : spd->locales)
        names.append(name);
    return names;
}

QTranslator* ZEPTranslatorCache::translatorForLocale(const QString& fileName, const QString& locationName)
{
    create();
    if (!isPlainName(fileName) || !isPlainName(locationName)) {
        logRefusal(quotedNames(fileName, locationName));
        return nullptr;
    }
    return cachedOrLoaded(*spd, fileName, locationName);
}

QTranslator* ZEPTranslatorCache::translatorForLocale(const QString& fileName, const QLocale& locale)
{
    create();
    if (!isPlainName(fileName)) {
        logRefusal(quotedNames(fileName, locale.name()));
        return nullptr;
    }
    const QStringList folders = localeFolders(locale);
    for (const QString& folder : folders) {
        if (QTranslator* translator = cachedOrLoaded(*spd, fileName, folder))
            return translator;
    }
    ZEPBase::logDebug(QLatin1String("No translation file \"") + fileName + QLatin1String("\" for the locale ")
                      + locale.name() + QLatin1String(": tried ") + folders.join(QLatin1String(", ")));
    return nullptr;
}

QStringList ZEPTranslatorCache::installedLocales(const QString& fileName)
{
    if (!isPlainName(fileName)) {
        logRefusal(QLatin1Char('"') + fileName + QLatin1Char('"'));
        return QStringList();
    }
    // The folder that holds the locale folders: the root's, or the one the utility
    // library answers for a locale with the locale's name taken off. A location that
    // does not end in its name leaves only the offered locales to look at.
    QString parent;
    QStringList names;
    const QString& root = dataRootSetting();
    if (!root.isEmpty()) {
        parent = translationsFolderUnder(root);
    } else {
        const QString probe = QStringLiteral("C");
        const QString folder = locationFolder(probe);
        const QString tail = probe + QLatin1Char('/');
        const QString windowsTail = probe + QLatin1Char('\\');
        if (folder.endsWith(tail) || folder.endsWith(windowsTail))
            parent = folder.left(folder.size() - tail.size());
        else
            names = availableLocales();
    }
    if (!parent.isEmpty())
        names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList found;
    for (const QString& name : std::as_const(names)) {
        if (isPlainName(name) && holdsFile(locationFolder(name), fileName))
            found.append(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void ZEPTranslatorCache::setDataRoot(const QString& path)
{
    dataRootSetting() = path.isEmpty() ? QString() : path;
}

QString ZEPTranslatorCache::dataRoot()
{
    return dataRootSetting();
}

QString ZEPTranslatorCache::localizeString(const QString& text, QTranslator* translator, bool* found)
{
    return localizeString(text, translator, found, -1);
}

QString ZEPTranslatorCache::localizeString(const QString& text, QTranslator* translator, bool* found, int n)
{
    // Set on every path, as callers have always seen it: it does not report a translation.
    if (found)
        *found = true;
    return zeplocalization::localize(text, translator, n, zeplocalization::CountOnly);
}

QString zeplocalization::localize(const QString& text, QTranslator* translator, int n, Plurals plurals)
{
    // Only a text that begins with "#" can be a list; any other reads as the one-item
    // list of itself, whose item is decoded, and the empty text as no item at all.
    if (!text.startsWith(QLatin1Char('#')))
        return text.isEmpty() ? text : unmarshalString(text);

    const QStringList items = unmarshalStringList(text);
    QString result;
    switch (items.size()) {
    case 3:
        if (translator) {
            const QByteArray context = items.at(0).toUtf8();
            const QByteArray source = items.at(1).toUtf8();
            const QByteArray disambiguation = items.at(2).toUtf8();
            QString answer
                = translator->translate(context.constData(), source.constData(), disambiguation.constData(), n);
            // A message without plural forms has none for a count that asks for a later
            // form; its one translation stands for every count.
            if (answer.isNull() && n >= 0 && plurals == SingularForMessagesWithout)
                answer = translator->translate(context.constData(), source.constData(), disambiguation.constData(), -1);
            result = answer.isNull() ? items.at(1) : answer;
        } else {
            result = items.at(1);
        }
        fillCount(result, n);
        break;
    case 1:
        result = unmarshalString(items.at(0));
        break;
    default:
        result = text;
        break;
    }
    return result;
}
