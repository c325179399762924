#ifndef ZEPBASE_ZEPDICTIONARY_H
#define ZEPBASE_ZEPDICTIONARY_H

#include <zepbase/ZEPDictionaryBase.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <iterator>

class QDebug;
class QJsonObject;
class QObject;
class QVariant;
struct ZEPParseError;

// A reference-counted map from key to ZEPValue, in ascending key order (UTF-16
// code units, case-sensitive).
//
// Key paths: a key is split at every "." into steps; the first step names an entry
// of this dictionary, each further step an entry of the dictionary that the previous
// step's eDictionary value holds. Each step is one lookup: a hash of the step, which
// a dictionary of 16 or more entries keeps an index of, or a search of a smaller one.
//
// Parent: a dictionary may have a parent, held by one reference, whose entries it
// inherits for lookups; keys() and values() list only its own entries.
//
// Lookups log nothing and never fail: a key that leads nowhere gives the getter's
// default. Unsynchronized: callers serialize.
class ZEPBASE_EXPORT ZEPDictionary : public ZEPDictionaryBase
{
public:
    // An empty dictionary; takes a reference to `parent` if one is given.
    explicit ZEPDictionary(ZEPDictionary* parent = nullptr);
    // A shallow copy: the same parent, the source's keys with their values, each under
    // the very key (a dotted one is not walked as a path); nested dictionaries are
    // shared. The copy starts with a count of 1.
    ZEPDictionary(const ZEPDictionary& other);
    // Replaces the entries with the source's own entries, under the same keys, and takes
    // its parent.
    ZEPDictionary& operator=(const ZEPDictionary& other);
    // Takes over the source's entries and parent, leaving it empty and without parent.
    // The counts are not moved: the new dictionary starts with 1, the source keeps its own.
    ZEPDictionary(ZEPDictionary&& other) noexcept;
    // Releases this dictionary's entries and parent and takes over the source's, which is
    // left empty and without parent; this dictionary's count stays its own.
    ZEPDictionary& operator=(ZEPDictionary&& other) noexcept;
    // Releases every value and the parent.
    ~ZEPDictionary() override;

    // Converting getters: a value of any kind found for the key (eNull and eEmpty
    // included) ends the search and is converted as ZEPValue converts it; otherwise
    // the parent is asked; otherwise false, 0, 0.0, a null string or an empty list.
    bool getBool(const QString& key) const;
    qint32 getLong(const QString& key) const;
    double getDouble(const QString& key) const;
    QString getString(const QString& key) const;
    QStringList getStringList(const QString& key) const;
    // A copy of the value, or an eNull value.
    ZEPValue getValue(const QString& key) const override;
    // Only a value of the matching kind counts; any other kind passes on to the parent.
    QObject* getObject(const QString& key) const;
    void* getPointer(const QString& key) const;
    // The nested dictionary with one reference added for the caller, who releases it;
    // null when there is none.
    ZEPDictionary* getDictionary(const QString& key) const;

    // The converting getters with a default of the caller's: `defaultValue` is answered
    // where the one-argument form answers its fixed default (no value found here or in
    // the parent chain); a value that is found is converted as there, eNull and eEmpty
    // included.
    bool getBool(const QString& key, bool defaultValue) const;
    qint32 getLong(const QString& key, qint32 defaultValue) const;
    double getDouble(const QString& key, double defaultValue) const;
    QString getString(const QString& key, const QString& defaultValue) const;
    QStringList getStringList(const QString& key, const QStringList& defaultValue) const;

    // 64-bit integers and dates, which the text form holds as other kinds. As the
    // getters with a default above: `defaultValue` where nothing is found, otherwise the
    // value found, converted. getInt64() gives back exactly every integer that
    // set(key, qint64) stored, as ZEPValue::asInt64() reads it.
    qint64 getInt64(const QString& key, qint64 defaultValue = 0) const;
    // The eString that set(key, QDateTime) stored, read back equal and with its offset
    // from UTC; any other value, or a text that is not an ISO 8601 date and time, gives
    // an invalid QDateTime.
    QDateTime getDateTime(const QString& key, const QDateTime& defaultValue = {}) const;

    // Same as getString().
    QString get(const QString& key) const override;
    // True when a value of any kind is found, here or in the parent chain.
    bool exists(const QString& key) const;
    // Same as exists().
    bool contains(const QString& key) const override;
    // The kind of the value found without asking the parent; eEmpty when none.
    eValueType typeOf(const QString& key) const;
    // This dictionary's own keys, in key order.
    QStringList keys() const override;
    // getString() of each of keys(), in the same order.
    QStringList values() const override;
    // The number of this dictionary's own entries, and whether it has none; what the
    // parent holds is not counted.
    qsizetype count() const;
    bool isEmpty() const;

    // One own entry, as iteration gives it: the key and the stored value, borrowed from
    // the dictionary. for (const auto& [key, value] : *settings) works too.
    struct Entry
    {
        const QString& key;
        const ZEPValue& value;
    };
    // Iterates this dictionary's own entries in key order, nothing of the parent. The
    // dictionary must not be changed while it is iterated.
    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        const_iterator() = default;
        Entry operator*() const { return Entry{m_position.key(), m_position.value()}; }
        const_iterator& operator++()
        {
            ++m_position;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++m_position;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_position == other.m_position; }
        bool operator!=(const const_iterator& other) const { return m_position != other.m_position; }

    private:
        friend class ZEPDictionary;
        explicit const_iterator(QMap<QString, ZEPValue>::const_iterator position)
            : m_position(position)
        {
        }
        QMap<QString, ZEPValue>::const_iterator m_position;
    };
    const_iterator begin() const { return const_iterator(m_entries.constBegin()); }
    const_iterator end() const { return const_iterator(m_entries.constEnd()); }

    // Stores a value under the key path: a path lands in the dictionary that its
    // walk reaches; a single-step key, or a path whose walk fails, is stored whole
    // among this dictionary's own entries (no intermediate dictionaries are made).
    // The walk searches the parent chain, so on a dictionary with a parent a path such
    // as "window.width" can land in the parent's nested dictionary and change it; use
    // setOwn() to write into this dictionary only.
    void set(const QString& key); // eEmpty
    void set(const QString& key, bool value);
    void set(const QString& key, qint32 value);
    void set(const QString& key, const double& value);
    void set(const QString& key, const QString& value) override;
    // UTF-8; null gives an eString holding a null string.
    void set(const QString& key, const char* value);
    void set(const QString& key, const QStringList& value);
    void set(const QString& key, QObject* value);
    void set(const QString& key, void* value);
    // The entry takes a reference of its own; the caller keeps its own. Null stores eNull.
    void set(const QString& key, ZEPDictionary* value);
    // Stores a new copy of `value`; the entry holds its only reference.
    void set(const QString& key, const ZEPDictionary& value);
    void set(const QString& key, const ZEPValue& value);
    // An eString of ISO 8601 text with milliseconds and the offset from UTC
    // ("2024-06-07T12:34:56.789+02:00", "Z" for UTC); an offset that is not a whole
    // number of minutes is written as UTC, the same moment. A QDateTime that is not
    // valid, or outside the years 1 to 9999, gives an eString holding a null string.
    void set(const QString& key, const QDateTime& value);
    // As the ZEPValue constructors of the same arguments: text of other character widths
    // is stored as a string, wide integers as an eLong or their digits, and the pointers
    // that ZEPValue refuses do not compile.
    template <typename Unit, std::enable_if_t<ZEPDetail::IsTextUnit<Unit>::value, int> = 0>
    void set(const QString& key, const Unit* text)
    {
        set(key, ZEPDetail::textFrom(text));
    }
    template <typename Integer, std::enable_if_t<ZEPDetail::isWideInteger<Integer>(), int> = 0>
    void set(const QString& key, Integer value)
    {
        set(key, ZEPValue(value));
    }
    template <typename Pointer, std::enable_if_t<ZEPDetail::isRefusedPointer<Pointer>(), int> = 0>
    void set(const QString& key, Pointer pointer)
    {
        set(key, ZEPValue(pointer));
    }

    // Writes the key path into this dictionary only: each step before the last names a
    // nested dictionary of its own, made where it is missing (replacing an own value of
    // another kind, or a dictionary it shares with the parent chain) with the parent
    // chain's dictionary at that path, if any, as its parent. An own dictionary that the
    // parent chain reaches otherwise (the parent itself, or a dictionary the chain holds
    // under another key) is replaced by a copy of it (the copy constructor's) before it
    // is written into. The last step is stored among that dictionary's own entries. No
    // dictionary that the parent chain can reach changes.
    void setOwn(const QString& path, const ZEPValue& value);

    // Removes the entry the key path names, if the dictionary it leads to holds it
    // itself; never removes an entry of a parent.
    void remove(const QString& key);
    // Removes every own entry; the parent stays.
    void clear() override;
    // Sets each of `source`'s own entries into this dictionary.
    void update(const ZEPDictionary& source);
    // A copy whose nested dictionaries are copied too, at every depth, where the copy
    // constructor shares them: changing it, or a dictionary nested in it, leaves this one
    // as it was, so it can be handed to another thread. The parents (this dictionary's and
    // the nested ones') are shared, not copied. A dictionary held twice is copied once and
    // held twice in the copy; one met again inside itself is copied as an empty one. The
    // caller owns the one reference.
    ZEPRef<ZEPDictionary> deepCopy() const;

    // Whether `key` can be written into a dictionary text and read back as itself: it
    // holds no ",", "=", U+0000 nor a lone surrogate. set() and setOwn() store any key,
    // and log one line for a key that is not storable; marshal() and marshalItem() leave
    // its entry out, and saveToFile() refuses to save it.
    static bool isStorableKey(const QString& key);

    // The dictionary's text: "key=value" items of its own entries, in key order,
    // joined by ",". A dictionary already being written further up the same nesting
    // is written as empty, so a dictionary that holds itself still has a finite text.
    // Entries whose key is not storable (isStorableKey()), at any depth, are left out,
    // with one line for the call naming the first, so that the text reads back with
    // every other entry intact.
    QString marshal() const;
    // The item text "key=value" for one key, or a null string (also, with one line, for
    // a key that is not storable).
    QString marshalItem(const QString& key) const;
    // A new dictionary read from a dictionary text; unreadable items are skipped.
    // The caller owns its one reference and releases it.
    static ZEPDictionary* unmarshal(const QString& text);
    // The same dictionary, with the first problem met filled into `error` (NoError
    // when there is none); the same lines are logged. Nesting deeper than 1024
    // levels reads as eNull, with one line and the problem TooDeep. The caller owns
    // the one reference.
    static ZEPDictionary* unmarshal(const QString& text, ZEPParseError* error);
    // Stores one "key=value" item; false, storing nothing, when the item does not
    // split into exactly two parts at "=".
    bool unmarshalItem(const QString& item);

    // The own entries as a QVariantMap, each value as ZEPValue::toVariant() makes it;
    // nested dictionaries become nested maps of their own entries. A dictionary met
    // again inside itself becomes an empty map, as in marshal(); one nested deeper than
    // 1024 levels (this one is level 1) becomes an invalid QVariant, logging one line.
    QMap<QString, QVariant> toVariantMap() const;
    // A new dictionary, without parent, holding every entry of `map` that the text form
    // can carry, nested maps as nested dictionaries. Refused, and `*ok` false: keys
    // holding ".", ",", "=", U+0000 or a lone surrogate, values ZEPValue::fromVariant()
    // refuses, maps nested deeper than 1024 levels. Never null; `*ok` true otherwise.
    static ZEPRef<ZEPDictionary> fromVariantMap(const QMap<QString, QVariant>& map, bool* ok = nullptr);
    // The same as JSON (what QJsonObject::fromVariantMap() makes of toVariantMap()), which has
    // one kind of number, no pointers and no null string: eLong and eDouble become numbers
    // (NaN and infinities null), eNull, eEmpty, eObject and ePointer null, a null string
    // an empty one, string lists arrays of strings.
    QJsonObject toJsonObject() const;
    // Read as fromVariantMap() reads QJsonObject::toVariantMap(): null as eEmpty; a
    // number that Qt gives as a whole number as an eLong when it fits in 32 bits, otherwise
    // as an eString of its digits; any other number as an eDouble; an array of strings (or
    // an empty one) as an eStringList; any other array is refused.
    static ZEPRef<ZEPDictionary> fromJsonObject(const QJsonObject& object, bool* ok = nullptr);

    // Writes marshal() and one line break to the file as UTF-8, atomically: the text goes
    // to a temporary file beside it that replaces the file only once it is complete
    // (QSaveFile), so on any failure the old file stays as it was. A text that starts
    // with U+FEFF is written after a byte-order mark, so that loadFromFile() gives it
    // back. A file that is replaced keeps its owner, group and mode where the caller may
    // set them (on POSIX systems). Refused, the old file untouched:
    //  - an entry, at any depth, whose key is not storable (isStorableKey()): the error
    //    names its key path;
    //  - a path that exists and is not a regular file: a folder, a device, a pipe, a
    //    socket ("not a regular file");
    //  - a symbolic link at the end of the path to nothing, or one (at any step of a
    //    chain of links) owned neither by the caller nor by the owner of the folder that
    //    holds it: the kernel's protected_symlinks rule, applied in every folder whatever
    //    the kernel's setting (on Windows, a reparse point by the same owners). Links of
    //    the caller's own are followed: the file at their end is replaced, the link stays;
    //  - a text longer than loadFromFile() reads (docs/limits.md).
    // False on failure, with the reason in `*errorString` (when given): the system's
    // words for a failed write ("No space left on device", "File too large"), or the
    // library's for a refusal; cleared on success.
    bool saveToFile(const QString& path, QString* errorString = nullptr) const;
    // A new dictionary read from a file that saveToFile() wrote, or that is written the
    // same way: UTF-8 text, one final line break (LF or CRLF) taken off, one leading
    // byte-order mark dropped. The file is opened without waiting (a pipe or a device is
    // never waited on) and then looked at, not its path again; symbolic links are
    // followed. Null, and never an exception, when the file cannot be read: missing, not
    // a regular file, not permitted, a read that fails, or a file whose size changes
    // while it is read (NotReadable); larger than 1 GiB less 64 bytes, or than the
    // memory at hand can hold (TooLarge). Bytes that are not UTF-8 read as U+FFFD and
    // are reported (BadUtf8, offset in the text read); otherwise `*error` (when given)
    // is what unmarshal(text, error) reports of the text: the first problem, NoError
    // when there is none.
    static ZEPRef<ZEPDictionary> loadFromFile(const QString& path, ZEPParseError* error = nullptr);

protected:
    // The value stored under `key` taken whole (a "." is an ordinary character), in
    // this dictionary or, with `inherit`, up its parent chain; null when none.
    ZEPValue* _internalGetValue(const QString& key, bool inherit) const;
    // Walks the key path. On success returns the dictionary that holds (or would
    // hold) the last step, leaves that step in `key` and the value found for it
    // (possibly null) in `*value`. On failure returns null and leaves `key` as given.
    ZEPDictionary* resolve(QString& key, ZEPValue** value, bool inherit) const;

private:
    // The private machinery (the key path walk, the getters' search, the value an item
    // text is written from) is ZEPDictionaryPrivate's, in the library's sources.
    friend class ZEPDictionaryPrivate;

    QMap<QString, ZEPValue> m_entries;
    ZEPDictionary* m_parent;
};

// The own entries in key order, nested dictionaries in full:
// ZEPDictionary("size": ZEPValue(eLong, 3), "window": ZEPValue(eDictionary, ZEPDictionary(...))).
// A dictionary met again inside itself, or nested deeper than 1024 levels, is shown as
// ZEPDictionary(...).
ZEPBASE_EXPORT QDebug operator<<(QDebug debug, const ZEPDictionary& dictionary);

#endif // ZEPBASE_ZEPDICTIONARY_H
