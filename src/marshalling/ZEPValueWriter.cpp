// The writing half of the text form of values and dictionaries (see
// foundation/ZEPTextFormat_p.h); ZEPValueReader.cpp reads what this writes.
//
// A nested dictionary's text is encoded once by every level above it, so a text that
// stands k levels down is written encoded k times. The writer writes each piece of every
// level straight into the one output, already encoded as often as its level asks,
// instead of making each level's text and encoding it again above: encoding only ever
// escapes "!" once more and keeps every plain character, so a byte b that one encoding
// writes as "!" and two hex digits is, encoded k times, "!", "21" k - 1 times and the
// same two digits ("=" one level down is "!3d", two levels down "!213d"). The time is
// that of writing the result, whatever the depth, and the levels are walked with a list
// of their own rather than by recursion, so no depth overflows the stack.

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include "ZEPDoubleText_p.h"
#include "ZEPStringCoding_p.h"
#include "foundation/ZEPTextFormat_p.h"
#include "foundation/ZEPText_p.h"
#include "foundation/ZEPVisitGuard_p.h"
#include "values/ZEPDictionary_p.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QLatin1Char>
#include <QtCore/QLatin1String>
#include <QtCore/QSet>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVector>

#include <algorithm>
#include <deque>
#include <typeinfo>
#include <vector>

namespace {

using Private = ZEPDictionaryPrivate;
using Entries = Private::Entries;

// Dictionaries on this thread whose text is being written. A dictionary met again
// further down its own nesting is written as empty, which gives a dictionary that
// holds itself a finite text; one held twice side by side is not being visited the
// second time and is written in full.
struct MarshalVisit
{
};
using Marshalling = zepguard::ThreadFrame<MarshalVisit, const ZEPDictionary*>;

class Level;
bool reachesNested(const Level& level, const QString& key);

// One dictionary whose text is being written: the items still to write, and how deep
// the text stands.
//
// Items come in key order, but for a dotted key whose path reaches into a dictionary
// that an item of this level holds ("a.b" beside a dictionary "a"): read after that
// item, it would be stored inside that dictionary, so it is written before it, and
// reads back as the key it was.
class Level
{
public:
    Level(const ZEPDictionary& dictionary, int levelEncodings, int levelDepth, Level* outerLevel,
          const QString* outerKeyOfLevel)
        : encodings(levelEncodings)
        , depth(levelDepth)
        , outer(outerLevel)
        , outerKey(outerKeyOfLevel)
        , m_dictionary(dictionary)
        , m_visit(&dictionary)
        // keys() is virtual: only this class's own keys() is known to list exactly the
        // map's keys, in its order, so that the map can be walked instead. The map is
        // not changed while it is walked: nothing below writes to it, lookups included.
        , m_walksEntries(typeid(dictionary) == typeid(ZEPDictionary))
        , m_entry(Private::entriesOf(dictionary).cbegin())
        , m_entriesEnd(Private::entriesOf(dictionary).cend())
        // Asked while this dictionary is already marked as being written.
        , m_keys(m_walksEntries ? QStringList() : dictionary.keys())
    {
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // The next item: its key and the value it is written from, which is null for an item
    // written empty. False when every item has been written.
    bool next(const QString*& key, const ZEPValue*& value)
    {
        if (Q_UNLIKELY(m_pendingAt < m_pending.size())) {
            key = m_pending[m_pendingAt].key;
            value = m_pending[m_pendingAt].value;
            movedAhead = ++m_pendingAt < m_pending.size();
            return true;
        }
        movedAhead = false;
        if (!take(key, value))
            return false;
        if (value && Q_UNLIKELY(value->type() == eDictionary) && !Private::isPath(*key) && moveAhead(*key)) {
            m_pending.push_back({key, value});
            return next(key, value);
        }
        return true;
    }

    const ZEPDictionary& dictionary() const { return m_dictionary; }

    // How many times this level's text is encoded in the output.
    const int encodings;
    // The level of this dictionary's text: 1 for the outermost (see kMaxNesting).
    const int depth;
    // The level whose item holds this one, or null.
    Level* const outer;
    // The key of that item, or null.
    const QString* const outerKey;
    // No item written yet.
    bool first = true;
    // The item that next() gave is written ahead of its place, before the dictionary
    // that its path reaches.
    bool movedAhead = false;

private:
    struct Item
    {
        const QString* key;
        const ZEPValue* value;
    };
    // (A type of this file's own: no instantiation of a standard template over a type
    // of the standard's goes into the library's exports.)
    struct Flag
    {
        bool moved = false;
    };

    // The next item in key order, passing over those written ahead.
    bool take(const QString*& key, const ZEPValue*& value)
    {
        if (m_walksEntries) {
            while (Q_UNLIKELY(!m_moved.isEmpty()) && m_entry != m_entriesEnd && m_moved.contains(&m_entry.key()))
                ++m_entry;
            if (m_entry == m_entriesEnd)
                return false;
            // An own entry is written from its own value (see marshalledValue()).
            key = &m_entry.key();
            value = &m_entry.value();
            ++m_entry;
            return true;
        }
        while (m_nextKey < m_keys.size() && m_nextKey < qsizetype(m_movedIndexes.size())
               && m_movedIndexes[size_t(m_nextKey)].moved)
            ++m_nextKey;
        if (m_nextKey == m_keys.size())
            return false;
        key = &m_keys.at(m_nextKey++);
        value = Private::marshalledValue(m_dictionary, *key);
        return true;
    }

    // Puts the items still to come whose path reaches into the dictionary under `step`
    // in m_pending, in their order; true when there are any.
    bool moveAhead(const QString& step)
    {
        m_pending.clear();
        m_pendingAt = 0;
        const auto movable
            = [this](const QString& key) { return zepformat::carriesText(key, true) && reachesNested(*this, key); };
        if (m_walksEntries) {
            // Keys that begin with `step` and "." follow it in key order, after those
            // that go on with a unit below ".".
            for (auto it = m_entry; it != m_entriesEnd && it.key().startsWith(step); ++it) {
                const QChar after = it.key().at(step.size());
                if (after > QChar(Private::kStepSeparator))
                    break;
                if (after == QChar(Private::kStepSeparator) && movable(it.key())) {
                    m_pending.push_back({&it.key(), &it.value()});
                    m_moved.insert(&it.key());
                }
            }
            return !m_pending.empty();
        }
        // A class of its own lists its keys in any order.
        if (!m_dottedIndexed) {
            m_dottedIndexed = true;
            for (qsizetype i = 0; i < m_keys.size(); ++i) {
                const qsizetype dot = m_keys.at(i).indexOf(QChar(Private::kStepSeparator));
                if (dot >= 0)
                    m_dottedByFirstStep[m_keys.at(i).left(dot)].append(i);
            }
        }
        for (const qsizetype i : m_dottedByFirstStep.value(step)) {
            if (i < m_nextKey || (i < qsizetype(m_movedIndexes.size()) && m_movedIndexes[size_t(i)].moved)
                || !movable(m_keys.at(i)))
                continue;
            if (m_movedIndexes.empty())
                m_movedIndexes.resize(size_t(m_keys.size()));
            m_movedIndexes[size_t(i)].moved = true;
            m_pending.push_back({&m_keys.at(i), Private::marshalledValue(m_dictionary, m_keys.at(i))});
        }
        return !m_pending.empty();
    }

    const ZEPDictionary& m_dictionary;
    const Marshalling m_visit;
    const bool m_walksEntries;
    Entries::const_iterator m_entry;
    const Entries::const_iterator m_entriesEnd;
    const QStringList m_keys;
    qsizetype m_nextKey = 0;
    // Items given ahead of the dictionary that their paths reach, and that dictionary's
    // own item last.
    std::vector<Item> m_pending;
    size_t m_pendingAt = 0;
    // The entries written ahead, for the walk over the map to pass over; for a class of
    // its own, by their index in its keys, and its dotted keys by their first step.
    QSet<const QString*> m_moved;
    std::vector<Flag> m_movedIndexes;
    QHash<QString, QVector<qsizetype>> m_dottedByFirstStep;
    bool m_dottedIndexed = false;
};

// Whether reading `key` (which holds a ".") back after the items of `level` that come
// before it would store it by path, in a nested dictionary, instead of under the whole
// key: when each of its steps but the last names a dictionary in the text as written,
// where a dictionary already being written stands empty and one past kMaxNesting null.
bool reachesNested(const Level& level, const QString& key)
{
    const QChar dot(Private::kStepSeparator);
    const ZEPDictionary* current = &level.dictionary();
    int depth = level.depth;
    QVarLengthArray<const ZEPDictionary*, 8> entered;
    qsizetype from = 0;
    for (qsizetype at = key.indexOf(dot); at >= 0; from = at + 1, at = key.indexOf(dot, from)) {
        const QString step = key.mid(from, at - from);
        const ZEPValue* value = typeid(*current) == typeid(ZEPDictionary) ? Private::ownEntry(*current, step)
            : current->keys().contains(step)                              ? Private::marshalledValue(*current, step)
                                                                          : nullptr;
        if (!value || value->type() != eDictionary || depth >= zepformat::kMaxNesting)
            return false;
        const ZEPDictionary* nested = value->asDictionary();
        const bool writtenEmpty = Marshalling::isVisiting(nested) || entered.contains(nested);
        if (writtenEmpty)
            return key.indexOf(dot, at + 1) < 0;
        entered.append(nested);
        current = nested;
        ++depth;
    }
    return true;
}

// The levels below the one a writing starts from, innermost last. A level's place never
// moves while the levels inside it come and go, and they are taken down innermost
// first, which their visit marks need.
class Levels
{
public:
    Levels() = default;
    Levels(const Levels&) = delete;
    Levels& operator=(const Levels&) = delete;
    ~Levels()
    {
        while (!m_levels.empty())
            m_levels.pop_back();
    }

    Level& push(const ZEPDictionary& dictionary, Level& outer, const QString& key)
    {
        return m_levels.emplace_back(dictionary, outer.encodings + 1, outer.depth + 1, &outer, &key);
    }

    // Takes the innermost level down and returns the one that holds it.
    Level* pop()
    {
        Level* const outer = m_levels.back().outer;
        m_levels.pop_back();
        return outer;
    }

private:
    std::deque<Level> m_levels;
};

// Writes value, item and dictionary texts into one output.
class Writer
{
public:
    explicit Writer(QString& out)
        : m_out(out)
    {
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The value text of `value`, encoded `encodings` times, for a value that stands in
    // a dictionary text of level `depth` (0 for a value on its own).
    void writeValue(const ZEPValue& value, int encodings, int depth)
    {
        if (const ZEPDictionary* inner = writeValueStart(value, encodings, depth))
            writeDictionary(*inner, encodings + 1, depth + 1);
    }

    // The item text of `key` and `value` as written at the outermost level.
    void writeItem(const QString& key, const ZEPValue& value)
    {
        // Key and value text are appended as they stand: a "%" in the key is text, not
        // a place marker.
        m_out += key;
        m_out += QLatin1Char(zepformat::kKeyValueSeparator);
        writeValue(value, 0, 1);
    }

    // The dictionary text of `dictionary`, encoded `encodings` times, at level `depth`.
    void writeDictionary(const ZEPDictionary& dictionary, int encodings, int depth)
    {
        Level start(dictionary, encodings, depth, nullptr, nullptr);
        Levels inner;
        Level* level = &start;
        for (;;) {
            const QString* key = nullptr;
            const ZEPValue* value = nullptr;
            if (!level->next(key, value)) {
                if (level == &start)
                    return;
                level = inner.pop();
                continue;
            }
            // Written, such a key would not read back and could break the items around it.
            if (!zepformat::carriesText(*key, true)) {
                leaveOut(level, *key);
                continue;
            }
            if (level->movedAhead)
                note(m_movedAhead, m_firstMovedAhead, level, *key);
            if (!level->first)
                writeCharacter(zepformat::kItemSeparator, level->encodings);
            level->first = false;
            // A key that yields no value still takes its place between separators, as an
            // empty item that reading skips.
            if (!value)
                continue;
            writeKey(*key, level->encodings);
            writeCharacter(zepformat::kKeyValueSeparator, level->encodings);
            if (const ZEPDictionary* nested = writeValueStart(*value, level->encodings, level->depth))
                level = &inner.push(*nested, *level, *key);
        }
    }

    // An item whose key the text cannot carry, left out of a writing that starts from the
    // item itself (marshalItem).
    void leaveOut(const QString& key) { leaveOut(nullptr, key); }

    // The entries left out, and the key path of the first, from the outermost key in.
    qsizetype leftOut() const { return m_leftOut; }
    const QStringList& firstLeftOut() const { return m_firstLeftOut; }

    // Logs the lines of a writing: one for dictionaries deeper than kMaxNesting, and one
    // for entries left out unless the caller reports them itself.
    void finish(bool logLeftOut = true)
    {
        if (m_tooDeep) {
            ZEPBase::logError(QStringLiteral("marshal: dictionaries nested deeper than %1 levels are written as null")
                                  .arg(zepformat::kMaxNesting));
        }
        if (logLeftOut && m_leftOut > 0) {
            ZEPBase::logError(QStringLiteral("marshal: left out %1 %2 whose %3 the text cannot carry (\",\", \"=\", "
                                             "U+0000 or a lone surrogate), the first %4")
                                  .arg(m_leftOut)
                                  .arg(m_leftOut == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                                  .arg(m_leftOut == 1 ? QStringLiteral("key") : QStringLiteral("keys"))
                                  .arg(ZEPDictionaryPrivate::quotedKeyPath(m_firstLeftOut)));
        }
        if (m_movedAhead > 0) {
            // In memory the dictionary hides such a key from its path; the text keeps both.
            ZEPBase::logError(QStringLiteral("marshal: keys with a \".\" whose paths reach into a nested dictionary "
                                             "beside them are written before it, so that they read back as stored: "
                                             "%1, the first %2")
                                  .arg(m_movedAhead)
                                  .arg(ZEPDictionaryPrivate::quotedKeyPath(m_firstMovedAhead)));
        }
    }

private:
    // Writes the tag and, but for a dictionary, the body of `value`'s text. Returns the
    // dictionary whose text is to follow as the body, or null when the text is complete.
    const ZEPDictionary* writeValueStart(const ZEPValue& value, int encodings, int depth)
    {
        const eValueType type = value.type();
        if (type == eDictionary) {
            if (depth >= zepformat::kMaxNesting) {
                // What the readers would read there, and the text stays within their reach.
                m_tooDeep = true;
                m_out += zepformat::tagFor(eNull);
                return nullptr;
            }
            m_out += zepformat::tagFor(eDictionary);
            const ZEPDictionary* inner = value.asDictionary();
            return Marshalling::isVisiting(inner) ? nullptr : inner;
        }
        m_out += zepformat::tagFor(type);
        // The string forms of bools and longs are made of plain characters only, so they
        // are written as they stand at any depth; those of eNull, eEmpty and ePointer are
        // empty. A double is written exactly, not as its string form (six digits).
        switch (type) {
        case eBool:
            m_out += QLatin1String(value.asBool() ? zepformat::kTrueText : zepformat::kFalseText);
            break;
        case eLong:
            zeptext::appendDecimal(m_out, value.asLong());
            break;
        case eDouble:
            writeDouble(value.asDouble(), encodings + 1);
            break;
        case eNull:
        case eEmpty:
        case ePointer:
            break;
        default:
            writeEncoded(value.asString(), encodings + 1);
            break;
        }
        return nullptr;
    }

    // Writes `key`, which the text carries, encoded `encodings` times.
    void writeKey(const QString& key, int encodings)
    {
        if (encodings == 0)
            m_out += key;
        else
            writeEncoded(key, encodings);
    }

    void leaveOut(const Level* level, const QString& key) { note(m_leftOut, m_firstLeftOut, level, key); }

    // Counts an item, and keeps the key path of the first.
    static void note(qsizetype& count, QStringList& firstPath, const Level* level, const QString& key)
    {
        if (count++ > 0)
            return;
        firstPath.prepend(key);
        for (; level && level->outerKey; level = level->outer)
            firstPath.prepend(*level->outerKey);
    }

    // Writes `text`, up to a U+0000 in it, encoded `encodings` times (at least once).
    void writeEncoded(QStringView text, int encodings)
    {
        if (encodings == 1) {
            zepcoding::appendEncoded(m_out, text);
            return;
        }
        m_encoding.encode(text);
        m_encoding.appendTo(m_out, encodings);
    }

    // Writes the text of `value` (ZEPDoubleText_p.h) encoded `encodings` times: of its
    // characters only "." and "+" are not plain ones.
    void writeDouble(double value, int encodings)
    {
        char text[zepdouble::kMaxText];
        const int length = zepdouble::doubleText(value, text);
        if (encodings == 1) {
            // The common case, made in one piece: an escape is three units.
            char16_t units[3 * zepdouble::kMaxText];
            char16_t* unit = units;
            for (int i = 0; i < length; ++i) {
                const char c = text[i];
                if (c == '.' || c == '+') {
                    *unit++ = u'!';
                    *unit++ = u'2';
                    *unit++ = c == '.' ? u'e' : u'b';
                } else {
                    *unit++ = char16_t(c);
                }
            }
            zeptext::appendUnits(m_out, units, unit - units);
            return;
        }
        for (int i = 0; i < length; ++i) {
            if (text[i] == '.' || text[i] == '+')
                writeCharacter(text[i], encodings);
            else
                m_out += QLatin1Char(text[i]);
        }
    }

    // Writes the ASCII character `c`, which is not a plain one, encoded `encodings` times.
    void writeCharacter(char c, int encodings)
    {
        if (encodings == 0) {
            m_out += QLatin1Char(c);
            return;
        }
        static const char digits[] = "0123456789abcdef";
        m_out += QLatin1Char('!');
        m_encoding.appendRepeats(m_out, encodings - 1);
        m_out += QLatin1Char(digits[(c >> 4) & 15]);
        m_out += QLatin1Char(digits[c & 15]);
    }

    QString& m_out;
    // A value's or key's text encoded once, before it is written deeper down.
    zepcoding::RepeatedEncoding m_encoding;
    bool m_tooDeep = false;
    qsizetype m_leftOut = 0;
    QStringList m_firstLeftOut;
    qsizetype m_movedAhead = 0;
    QStringList m_firstMovedAhead;
};

} // namespace

QString ZEPValue::marshal()
{
    QString text;
    Writer writer(text);
    writer.writeValue(*this, 0, 0);
    writer.finish();
    return text;
}

const ZEPValue* ZEPDictionaryPrivate::marshalledValue(const ZEPDictionary& dictionary, const QString& key)
{
    // An own entry is written as it is held, a dotted key too whatever a walk of it as a
    // path finds: reading the item back stores it with set(), as it was stored.
    if (const ZEPValue* own = ownEntry(dictionary, key))
        return own;
    // A key that a derived class lists without holding it is written from the parent
    // chain, a dotted one only when exists() finds it walked as a path.
    if (!dictionary.m_parent || (isPath(key) && !dictionary.exists(key)))
        return nullptr;
    return dictionary.m_parent->_internalGetValue(key, true);
}

QString ZEPDictionaryPrivate::writtenText(const ZEPDictionary& dictionary, QStringList* firstLeftOut)
{
    if (Marshalling::isVisiting(&dictionary))
        return QString();
    QString text;
    // Room for short items; Qt 5 counts in int.
    text.reserve(int(std::min<qsizetype>(dictionary.m_entries.size(), 1 << 20) * 16));
    Writer writer(text);
    writer.writeDictionary(dictionary, 0, 1);
    writer.finish(!firstLeftOut);
    if (firstLeftOut)
        *firstLeftOut = writer.firstLeftOut();
    zeptext::trimSlack(text);
    return text;
}

QString ZEPDictionaryPrivate::quotedKeyPath(const QStringList& path)
{
    QString text;
    for (const QString& key : path) {
        if (!text.isEmpty())
            text += QLatin1String(" > ");
        // QDebug's quoting shows U+0000, line breaks and lone surrogates as escapes.
        QDebug(&text).nospace() << key;
    }
    return text;
}

void ZEPDictionaryPrivate::noteKey(const QString& key, QLatin1String operation)
{
    if (Q_LIKELY(zepformat::carriesText(key, true)))
        return;
    ZEPBase::logError(QString(operation
                              + QLatin1String(": the key %1 holds \",\", \"=\", U+0000 or a lone "
                                              "surrogate, which the text cannot carry: marshal() leaves "
                                              "the entry out"))
                          .arg(quotedKeyPath(QStringList(key))));
}

bool ZEPDictionary::isStorableKey(const QString& key)
{
    return zepformat::carriesText(key, true);
}

QString ZEPDictionary::marshal() const
{
    return Private::writtenText(*this, nullptr);
}

QString ZEPDictionary::marshalItem(const QString& key) const
{
    const ZEPValue* value = Private::marshalledValue(*this, key);
    if (!value)
        return QString();
    QString item;
    Writer writer(item);
    if (zepformat::carriesText(key, true))
        writer.writeItem(key, *value);
    else
        writer.leaveOut(key);
    writer.finish();
    return item;
}
