// Internal, not API.
//
// ZEPDictionary's private machinery: the own entries and their index, the key path walk,
// the entry that a set() writes, the search behind the typed getters, the value that an
// item text is written from and the work list that destruction gives its references back
// through. A friend of the class, so that none of it is in the installed header; hidden,
// as everything the library does not export. The text format's half (marshalledValue) is
// defined in src/marshalling with the rest of the format.

#ifndef ZEPBASE_ZEPDICTIONARY_P_H
#define ZEPBASE_ZEPDICTIONARY_P_H

#include "ZEPDictionaryIndex_p.h"

#include <zepbase/ZEPDictionary.h>

#include <QtCore/QByteArray>
#include <QtCore/QChar>
#include <QtCore/QLatin1String>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>

class ZEPDictionaryPrivate
{
public:
    using Entries = QMap<QString, ZEPValue>;

    // Between the steps of a key path.
    static constexpr char16_t kStepSeparator = u'.';
    // A mask of kinds (bit 1 << kind) that every kind is in.
    static constexpr quint32 kAnyKind = 0x3ffu;

    static constexpr quint32 kindBit(eValueType type) { return 1u << unsigned(type); }

    // True when the key has more than one step. Keys are short: a plain search costs less
    // than the set-up of QString::contains()'s vectorized one.
    static bool isPath(const QString& key)
    {
        return std::find(key.cbegin(), key.cend(), QChar(kStepSeparator)) != key.cend();
    }

    using Key = ZEPDictionaryIndex::Key;

    // The own entry under the key, taken whole, or null: by the dictionary's index when
    // it has one, otherwise by a search of the map. A const lookup that writes nothing,
    // not even to detach the map, so that threads may read a nested dictionary that their
    // copies share. The pointer is writable for the protected lookups.
    static ZEPValue* ownEntry(const ZEPDictionary& dictionary, const Key& key);
    static ZEPValue* ownEntry(const ZEPDictionary& dictionary, const QString& key)
    {
        return ownEntry(dictionary, Key(key));
    }

    // The entries change only through these, which keep the index right. The map's data
    // is shared only with the snapshots of update() and assignment: a change detaches it
    // first, and the index is built again for the entries that are then the map's own.

    // The own entry under the key, made (eNull) where it is missing.
    static ZEPValue& ownEntryToSet(ZEPDictionary& dictionary, const QString& key);
    // The same for those that fill a dictionary in key order (the reader, the copies, the
    // conversions from maps): a new key goes to the end of the entries, where the
    // insertion looks first, and a repeated key's entry is cleared (eNull). A key out of
    // order is searched for in the map, where it is to be inserted all the same. A
    // dictionary without an index is given none on the way: each new entry is added to
    // `pending`, from which indexRead() builds it once at the end, which costs less than
    // growing it.
    using Pending = ZEPDictionaryIndex::Pending;
    static ZEPValue& entryToRead(ZEPDictionary& dictionary, const QString& key, Pending* pending = nullptr);
    // Builds the index of a dictionary that entryToRead() has filled, if it has grown large
    // enough for one and has none: from `pending` when that holds every entry.
    static void indexRead(ZEPDictionary& dictionary, const Pending* pending = nullptr);
    // Drops the index of a dictionary whose entries all go.
    static void dropIndex(ZEPDictionary& dictionary);
    // The index of a dictionary whose map moves to another one, which takes the index
    // with it: the index stays right for the map it was built for.
    static std::unique_ptr<ZEPBaseExtension> takeIndex(ZEPDictionary& dictionary) noexcept;
    static void giveIndex(ZEPDictionary& dictionary, std::unique_ptr<ZEPBaseExtension> index) noexcept;
    // The dictionary's index, or null: small dictionaries have none.
    static const ZEPDictionaryIndex* indexOf(const ZEPDictionary& dictionary);

    // The dictionary that a set() is handed on to and the single-step key for it there:
    // see entryToSet().
    struct HandOver
    {
        ZEPDictionary* target = nullptr;
        QString step;
    };

    // The walk of resolve() without changing `key` or allocating: the same target and
    // value, and on success `*lastStep` (when given) is where the last step begins in
    // `key`, 0 for a single-step key.
    static ZEPDictionary* walk(const ZEPDictionary& dictionary, const QString& key, ZEPValue** value,
                               qsizetype* lastStep, bool inherit);
    // The entry that a set() of `key` writes, made (eNull) when missing: the last step's
    // entry in the dictionary that the key path walk (inherit on) reaches or, for a
    // single-step key or a walk that fails, the dictionary's own entry under the whole
    // key. With `handOver`, a walk that reaches another dictionary makes no entry: the
    // result is null and `*handOver` holds that dictionary and the last step, for a set()
    // through its virtual slot.
    // `noting`: a key that the text cannot carry is logged (noteKey()), as set() does.
    static ZEPValue* entryToSet(ZEPDictionary& dictionary, const QString& key, HandOver* handOver = nullptr,
                                bool noting = true);
    // The value that the non-virtual getters answer from: the first one whose kind is
    // in `kinds` that the key path finds in the dictionary, then in each parent in turn.
    // Null when none; a parent chain that loops ends the search.
    static const ZEPValue* findForGetter(const ZEPDictionary& dictionary, const QString& key, quint32 kinds);
    // The value that marshalItem() writes for the key, or null when it writes nothing.
    static const ZEPValue* marshalledValue(const ZEPDictionary& dictionary, const QString& key);
    // The own entries, for the writer's walk over them.
    static const Entries& entriesOf(const ZEPDictionary& dictionary) { return dictionary.m_entries; }
    // marshal(); with `firstLeftOut`, entries left out (keys the text cannot carry) are
    // not logged but the key path of the first is put there (empty when none).
    static QString writtenText(const ZEPDictionary& dictionary, QStringList* firstLeftOut);
    // A key path for messages: each key quoted as qDebug() shows it, joined by " > ".
    static QString quotedKeyPath(const QStringList& path);
    // Logs one line, "<operation>: the key ...", when the text cannot carry `key`.
    static void noteKey(const QString& key, QLatin1String operation);
    // setOwn() of the path whose steps are `steps` (at least one), each taken whole: a "."
    // in a step is an ordinary character.
    static void setOwnAt(ZEPDictionary& dictionary, const QStringList& steps, const ZEPValue& value);
    // The dictionary of the first eDictionary value that `dictionary` or its parent chain
    // holds under the whole key `step`, passing over values of other kinds; null when none.
    static ZEPDictionary* inheritedDictionary(const ZEPDictionary& dictionary, const QString& step);
    // The value at the path whose steps are `steps` (at least one), each taken whole: each
    // step but the last must name an eDictionary value. Without `inherit`, own entries
    // only, at every level; with it, each step is looked up in the dictionary reached and
    // its parent chain. Null when the walk finds nothing.
    static const ZEPValue* valueAt(const ZEPDictionary& dictionary, const QStringList& steps, bool inherit);
    // Copies the own entries of `source` into `target`, which has none, as deepCopy() copies
    // them. With `inheritedParents`, each nested copy takes as parent the dictionary that
    // the parent chain holds at its path, as setOwn() makes them, instead of its source's.
    static void copyInto(ZEPDictionary& target, const ZEPDictionary& source, bool inheritedParents);
    // Removes the dictionary's own entry under the whole key `key` (a "." is an ordinary
    // character); false when there is none.
    static bool removeOwn(ZEPDictionary& dictionary, const QString& key);

    // The halves of saveToFile() and loadFromFile(), for a caller that keeps the bytes:
    // the bytes that saveToFile() writes (false, with the reason, for a dictionary that it
    // refuses to write); their write, with saveToFile()'s checks of the target; the
    // file's bytes (false when it cannot be read, with why in `*why`: NotReadable or
    // TooLarge); and the dictionary that loadFromFile() makes of them. The reading halves
    // throw no std::bad_alloc.
    static bool fileBytes(const ZEPDictionary& dictionary, QByteArray* bytes, QString* errorString);
    static bool writeFileBytes(const QString& path, const QByteArray& bytes, QString* errorString);
    static bool readFileBytes(const QString& path, QByteArray* bytes, ZEPParseError::Kind* why = nullptr);
    static ZEPRef<ZEPDictionary> fromFileBytes(QByteArray bytes, ZEPParseError* error);

    // Gives back the reference that a value held to `dictionary`. While a dictionary on
    // this thread is clearing its entries for its destruction, the reference is put on
    // that destruction's work list instead (see ~ZEPDictionary).
    static void releaseHeld(ZEPDictionary* dictionary);

private:
    // The index of a dictionary whose entries are about to change, made right for them
    // first; null when it has none.
    static ZEPDictionaryIndex* indexToChange(ZEPDictionary& dictionary);
    // The own entry under the key, made (eNull) where it is missing; `reading` and
    // `pending` as for entryToRead().
    static ZEPValue& entryToWrite(ZEPDictionary& dictionary, const QString& key, bool reading, Pending* pending);
};

#endif // ZEPBASE_ZEPDICTIONARY_P_H
