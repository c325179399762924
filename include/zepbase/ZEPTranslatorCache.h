#ifndef ZEPBASE_ZEPTRANSLATORCACHE_H
#define ZEPBASE_ZEPTRANSLATORCACHE_H

#include <zepbase/zepbase_export.h>

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QLocale;
class QTranslator;
class ZEPTranslatorCachePrivate;

// The instantiation of the map type this class uses, exported by the library.
extern template class ZEPBASE_EXPORT QMap<QString, QTranslator*>;

// The process-wide cache of Qt translators, one per translation file and location.
// All operations are static and share one private record, made on first use and
// destroyed when release() brings the clients' count to 0 or below. The cache owns
// every translator it hands out; a translator stays valid until the next reset() or
// the release() that tears the cache down. Unsynchronized: call from one thread or
// serialize.
//
// An application keeps the cache for its whole run by holding one Client beside its
// QCoreApplication in main(), declared after it so that the translators go first:
//
//     QCoreApplication app(argc, argv);
//     ZEPTranslatorCache::Client translations;
//
// Without it the cache is torn down, and every file read again, each time the last
// component that held it lets go.
class ZEPBASE_EXPORT ZEPTranslatorCache
{
public:
    // One client reference for the object's lifetime: retain() on construction,
    // release() on destruction. Not copyable.
    class ZEPBASE_EXPORT Client
    {
    public:
        Client();
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;
    };

    // Instances only carry a map of their own; no static operation looks at it.
    ZEPTranslatorCache();
    ZEPTranslatorCache(const ZEPTranslatorCache& other);
    ZEPTranslatorCache& operator=(const ZEPTranslatorCache& other);
    ~ZEPTranslatorCache();

    // Adds one client.
    static void retain();
    // Drops one client; at 0 or below logs "Deleting Translator Cache", deletes every
    // translator and the record.
    static void release();
    // Deletes every cached translator; the record and its count stay.
    static void reset();
    // The 16 locale names the product offers, ascending.
    static QStringList availableLocales();
    // The translator for "<data root>/translations/<locationName>/<fileName>" (see
    // setDataRoot), or for "<translations location of locationName><fileName>" when no
    // root is set, loaded on the first request and cached under "fileName:locationName".
    // Null when the file cannot be loaded; nothing is cached then, so a later call tries
    // again. Qt's search for the file ("app" finds "app.qm") never leaves the location's
    // directory. A name that is empty or absolute, or holds "/", a backslash, ".." or
    // U+0000, is refused: null, one "Error " line, nothing loaded or cached.
    static QTranslator* translatorForLocale(const QString& fileName, const QString& locationName);
    // The translator of the first locale folder that has the file, as QTranslator's
    // load(QLocale, ...) walks QLocale::uiLanguages(): for each language, its
    // "ll_TT" tags in order, then "ll", then its usual territory, so that de_AT tries
    // de_AT, de and de_DE. Cached under the folder found, as the string form caches
    // it. Null, with one debug line naming the folders tried, when none has it; the
    // file name is refused as above.
    static QTranslator* translatorForLocale(const QString& fileName, const QLocale& locale);
    // The locale folders that hold the file ("<fileName>.qm" or "<fileName>"), in
    // QString order. Empty, with one "Error " line, for a file name refused as above.
    static QStringList installedLocales(const QString& fileName);

    // The folder under which translation files are looked up from now on, as
    // "<path>/translations/<locale>/<fileName>"; a Qt resource path (":/i18n") works.
    // An empty path goes back to the default, the utility library's location for
    // translations ($ORVOUTIL_DATA_DIR/translations/<locale>/ with the bundled one).
    // The root is the application's own and is not checked as the names are.
    // Translators already cached stay; reset() makes the next requests load anew. The
    // root outlives the cache's teardown.
    static void setDataRoot(const QString& path);
    // The root set by setDataRoot(); null when none is set.
    static QString dataRoot();
    // Display text for a localizable string: an encoded three-item list (context,
    // source, disambiguation) is translated, or gives its source text; an encoded
    // one-item list or plain text is decoded; any other list count gives `text`
    // unchanged. `translator` may be null. `*found`, when given, is set to true on
    // every path: it does not report whether a translation was found.
    static QString localizeString(const QString& text, QTranslator* translator, bool* found);
    // The same with a count, for plural forms: `n` is handed to the translator, and in
    // the text of a three-item list, translated or not, "%n" becomes `n` and "%Ln" `n`
    // in the default locale's notation, as QCoreApplication::translate fills them.
    // Other texts are left alone. A negative `n` gives what the form without it gives.
    static QString localizeString(const QString& text, QTranslator* translator, bool* found, int n);

private:
    static void create();

    static ZEPTranslatorCachePrivate* spd;
    QMap<QString, QTranslator*> m_translators;
};

#endif // ZEPBASE_ZEPTRANSLATORCACHE_H
