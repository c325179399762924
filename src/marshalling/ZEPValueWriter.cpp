// The writing half of the text form of values and dictionaries (see
// ZEPMarshalFormat_p.h); ZEPValueReader.cpp reads what this writes.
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
#include "ZEPMarshalFormat_p.h"
#include "ZEPStringCoding_p.h"
#include "foundation/ZEPText_p.h"
#include "foundation/ZEPVisitGuard_p.h"
#include "values/ZEPDictionary_p.h"

#include <QtCore/QDebug>
#include <QtCore/QLatin1Char>
#include <QtCore/QLatin1String>

#include <algorithm>
#include <deque>
#include <typeinfo>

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

// One dictionary whose text is being written: the items still to write, and how deep
// the text stands.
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
        if (m_walksEntries) {
            if (m_entry == m_entriesEnd)
                return false;
            // An own entry is written from its own value (see marshalledValue()).
            key = &m_entry.key();
            value = &m_entry.value();
            ++m_entry;
            return true;
        }
        if (m_nextKey == m_keys.size())
            return false;
        key = &m_keys.at(m_nextKey++);
        value = Private::marshalledValue(m_dictionary, *key);
        return true;
    }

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

private:
    const ZEPDictionary& m_dictionary;
    const Marshalling m_visit;
    const bool m_walksEntries;
    Entries::const_iterator m_entry;
    const Entries::const_iterator m_entriesEnd;
    const QStringList m_keys;
    qsizetype m_nextKey = 0;
};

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

    void leaveOut(const Level* level, const QString& key)
    {
        if (m_leftOut++ > 0)
            return;
        m_firstLeftOut.prepend(key);
        for (; level && level->outerKey; level = level->outer)
            m_firstLeftOut.prepend(*level->outerKey);
    }

    // Writes `text`, up to a U+0000 in it, encoded `encodings` times (at least once).
    void writeEncoded(QStringView text, int encodings)
    {
        if (encodings == 1) {
            ZEPStringCoding::appendEncoded(m_out, text);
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
    ZEPStringCoding::RepeatedEncoding m_encoding;
    bool m_tooDeep = false;
    qsizetype m_leftOut = 0;
    QStringList m_firstLeftOut;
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
    const auto own = dictionary.m_entries.constFind(key);
    if (own != dictionary.m_entries.constEnd())
        return &own.value();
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
