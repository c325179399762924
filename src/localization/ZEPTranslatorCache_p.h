// Internal, not API.

#ifndef ZEPBASE_ZEPTRANSLATORCACHE_P_H
#define ZEPBASE_ZEPTRANSLATORCACHE_P_H

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <set>

class QTranslator;

// The shared state behind ZEPTranslatorCache's static operations: exactly one exists
// while the cache is in use, reached through ZEPTranslatorCache::spd.
class ZEPTranslatorCachePrivate
{
public:
    // Cache key ("fileName:locationName") to loaded translator. Owns the map and every
    // translator in it; null until a translator is first asked for, and again after reset.
    QMap<QString, QTranslator*>* translators = nullptr;
    // Clients' use count. A record made by any operation other than retain() starts at 0.
    qint32 referenceCount = 0;
    // The offered locale names in QString order, filled once when the record is made.
    std::set<QString> locales;
};

namespace zeplocalization {

// What a count asks of a translator for a message that has no plural forms. Qt's
// translator gives such a message's translation only for a count that picks the first
// form, and nothing for the others; QCoreApplication::translate then gives the source.
enum Plurals {
    CountOnly,                  // as QCoreApplication::translate: the source text
    SingularForMessagesWithout, // its one translation, whatever the count
};

// What ZEPTranslatorCache::localizeString(text, translator, nullptr, n) gives, with
// `plurals` deciding the case above.
QString localize(const QString& text, QTranslator* translator, int n, Plurals plurals);

} // namespace zeplocalization

#endif // ZEPBASE_ZEPTRANSLATORCACHE_P_H
