/*
 * Random data comes from one Lcg stream per generator call, so the order of the draws is part of
 * the result: adding, removing or swapping one changes everything drawn after it. shortText and
 * mixedValue advance the generator their caller passes in. Settings are made as a QVariantMap
 * first and fillDictionary copies that map into a dictionary, which is why both forms hold the
 * same entries. settingsForms joins the pieces: it builds both forms, takes the marshalled text
 * from the dictionary and the JSON from the map, and keeps the result for later calls.
 */
#include "BenchInputs.h"

#include <zepbase/ZEPDictionary.h>

#include <QtCore/QMetaType>

#include <algorithm>
#include <array>
#include <map>

namespace bench {

namespace {

// Lower-case ASCII words only, because makeText capitalises the first letter by arithmetic. Fewer
// than 48 initialisers would leave null pointers that the random picks can reach.
const std::array<const char*, 48> kWords = {
    "the",      "of",      "and",     "to",      "in",     "settings", "window", "is",      "that", "for",
    "it",       "as",      "was",     "with",    "be",     "by",       "on",     "not",     "he",   "this",
    "are",      "or",      "his",     "from",    "at",     "which",    "but",    "have",    "an",   "had",
    "they",     "you",     "were",    "their",   "one",    "all",      "we",     "can",     "her",  "has",
    "document", "toolbar", "preview", "printer", "layout", "colour",   "export", "message",
};

// Every character here passes isPlain, which is what lets an Identifiers text encode to itself.
const std::array<const char*, 16> kIdentifierParts = {
    "window",  "Geometry", "main", "Toolbar", "state", "recent", "File", "_",
    "printer", "Margin",   "-",    "view",    "Zoom",  "level",  "font", "Size",
};

bool isPlain(unsigned char byte)
{
    return byte == '-' || byte == '_' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z')
        || (byte >= 'a' && byte <= 'z');
}

QString shortText(Lcg& random)
{
    // Some literals are split in two because a hex escape takes in every hex digit after it: the
    // "e" or "a" that follows would become part of the escape.
    static const std::array<const char*, 6> kAccented = {"caf\xc3\xa9",
                                                         "na\xc3\xafve",
                                                         "\xc3\xa9t\xc3\xa9",
                                                         "gr\xc3\xbc\xc3\x9f"
                                                         "e",
                                                         "\xe8\xa8\xad\xe5\xae\x9a",
                                                         "fa\xc3\xa7"
                                                         "ade"};
    // One to three words, each accented with a chance of one in eight; one text in four then gets
    // a number from 0 to 999 joined to its last word without a blank.
    QString text;
    const int words = 1 + static_cast<int>(random.below(3));
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        if (random.below(8) == 0)
            text += QString::fromUtf8(kAccented[random.below(kAccented.size())]);
        else
            text += QLatin1String(kWords[random.below(kWords.size())]);
    }
    if (random.below(4) == 0)
        text += QString::number(random.below(1000));
    return text;
}

QVariant mixedValue(int kind, Lcg& random)
{
    switch (kind % 4) {
    case 0:
        // next() yields 31 bits, so the value is not negative; the shift by 0 to 27 varies its
        // magnitude.
        return QVariant(static_cast<qint32>(random.next()) >> random.below(28));
    case 1:
        // Thousandths from -1000.0 to 999.999: a draw of 1234567 gives 234.567.
        return QVariant(static_cast<double>(random.below(2000000)) / 1000.0 - 1000.0);
    case 2:
        return QVariant(shortText(random));
    default: {
        QStringList items;
        const int count = 2 + static_cast<int>(random.below(3));
        for (int i = 0; i < count; ++i)
            items << shortText(random);
        return QVariant(items);
    }
    }
}

void fillDictionary(ZEPDictionary& target, const QVariantMap& source)
{
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        const QVariant& value = it.value();
        // Handles the types mixedValue produces plus nested maps; a value of another type is
        // dropped without notice.
        switch (static_cast<int>(value.userType())) {
        case QMetaType::Int:
            target.set(it.key(), static_cast<qint32>(value.toInt()));
            break;
        case QMetaType::Double: {
            const double number = value.toDouble();
            target.set(it.key(), number);
            break;
        }
        case QMetaType::QString:
            target.set(it.key(), value.toString());
            break;
        case QMetaType::QStringList:
            target.set(it.key(), value.toStringList());
            break;
        case QMetaType::QVariantMap: {
            auto* nested = new ZEPDictionary;
            fillDictionary(*nested, value.toMap());
            target.set(it.key(), nested);
            // Gives up the reference from new once the entry is stored, which relies on set having
            // taken one of its own.
            nested->release();
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

const char* textKindName(TextKind kind)
{
    switch (kind) {
    case TextKind::Identifiers:
        return "identifiers";
    case TextKind::Prose:
        return "prose";
    case TextKind::Cjk:
        return "cjk";
    }
    return "?";
}

QString makeText(TextKind kind, int utf8Bytes)
{
    Lcg random(static_cast<std::uint64_t>(kind) * 7919 + static_cast<std::uint64_t>(utf8Bytes));
    QByteArray utf8;
    // The loops below may overshoot by one piece, at most 11 bytes ("settings" plus "'s "), so the
    // spare 16 avoid a reallocation.
    utf8.reserve(utf8Bytes + 16);
    switch (kind) {
    case TextKind::Identifiers:
        while (utf8.size() < utf8Bytes) {
            utf8 += kIdentifierParts[random.below(kIdentifierParts.size())];
            if (random.below(4) == 0)
                utf8 += QByteArray::number(random.below(100));
        }
        break;
    case TextKind::Prose: {
        bool sentenceStart = true;
        while (utf8.size() < utf8Bytes) {
            QByteArray word(kWords[random.below(kWords.size())]);
            // Maps a to A by offset, so it holds only for words that start with a lower-case ASCII
            // letter.
            if (sentenceStart)
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            utf8 += word;
            sentenceStart = false;
            // Of 40 equally likely rolls, one ends the sentence, one adds a comma, one a
            // possessive, and the other 37 a plain blank.
            const std::uint32_t roll = random.below(40);
            if (roll == 0) {
                utf8 += ". ";
                sentenceStart = true;
            } else if (roll == 1) {
                utf8 += ", ";
            } else if (roll == 2) {
                utf8 += "'s ";
            } else {
                utf8 += ' ';
            }
        }
        break;
    }
    case TextKind::Cjk:
        // Stops while a whole character still fits: 1024 bytes asked for give 341 characters, 1023
        // bytes.
        while (utf8.size() + 3 <= utf8Bytes) {
            const std::uint32_t codePoint = 0x4E00 + random.below(0x9FFF - 0x4E00 + 1);
            // The range lies wholly in UTF-8's three-byte form, so no other length is handled.
            // U+4E00 becomes E4 B8 80.
            utf8 += static_cast<char>(0xE0 | (codePoint >> 12));
            utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        break;
    }
    // Cuts the overshoot of the two ASCII kinds, where no cut can split a character; Cjk text is
    // already within the limit.
    utf8.truncate(utf8Bytes);
    return QString::fromUtf8(utf8);
}

// Writes each byte that is not plain as '!' and two lower-case hex digits, so "a b" becomes
// "a!20b". The '!' is not plain itself and turns into "!21", which keeps the form unambiguous.
// Encoding ends at the first zero byte.
QString referenceEncode(const QString& text)
{
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (char c : utf8) {
        // Where char is signed, a byte above 0x7F would be negative and index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            break;
        if (isPlain(byte)) {
            out += c;
        } else {
            out += '!';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return QString::fromLatin1(out);
}

QStringList makeShortItems(int count, std::uint32_t seed)
{
    Lcg random(seed);
    QStringList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items << shortText(random);
    return items;
}

QVector<QString> makeKeys(int size)
{
    QVector<QString> keys;
    keys.reserve(size);
    // Six padded digits make text order equal number order for up to a million keys; index 7 gives
    // "setting_000007".
    for (int i = 0; i < size; ++i)
        keys << QStringLiteral("setting_%1").arg(i, 6, 10, QLatin1Char('0'));
    return keys;
}

// "setting_000007_" falls between "setting_000007" and "setting_000008", so a sorted search has to
// narrow down to a real neighbour before it fails.
QString missFor(const QString& key)
{
    return key + QLatin1Char('_');
}

// Indexes may repeat. With size 0 every index is 0, which points into nothing, so callers must
// deal with an empty set first.
QVector<int> makeLookupOrder(int size, int count, std::uint32_t seed)
{
    Lcg random(seed);
    QVector<int> order;
    order.reserve(count);
    for (int i = 0; i < count; ++i)
        order << static_cast<int>(random.below(static_cast<std::uint32_t>(size)));
    return order;
}

std::string settingsShapeLabel(const SettingsShape& shape)
{
    return "/settings/" + std::to_string(shape.entries) + "+" + std::to_string(shape.nested) + "x10";
}

// Counts the fields of the nested dictionaries but not the entries that hold them: {1000, 10}
// gives 1100.
qint64 settingsItemCount(const SettingsShape& shape)
{
    return shape.entries + shape.nested * 10;
}

QVariantMap makeSettingsVariantMap(int entries, int nested)
{
    Lcg random(20240607u + static_cast<std::uint32_t>(entries) * 31u + static_cast<std::uint32_t>(nested));
    QVariantMap map;
    for (int i = 0; i < entries; ++i)
        map.insert(QStringLiteral("entry_%1").arg(i, 5, 10, QLatin1Char('0')), mixedValue(i, random));
    for (int n = 0; n < nested; ++n) {
        QVariantMap inner;
        // Adding n rotates the kinds, so field_0 is a long in nested_000 and a double in
        // nested_001.
        for (int f = 0; f < 10; ++f)
            inner.insert(QStringLiteral("field_%1").arg(f), mixedValue(f + n, random));
        map.insert(QStringLiteral("nested_%1").arg(n, 3, 10, QLatin1Char('0')), inner);
    }
    return map;
}

ZEPDictionary* makeSettingsDictionary(int entries, int nested)
{
    auto* dictionary = new ZEPDictionary;
    fillDictionary(*dictionary, makeSettingsVariantMap(entries, nested));
    return dictionary;
}

const SettingsForms& settingsForms(const SettingsShape& shape)
{
    // A std::map does not move its elements on insertion, so references returned earlier stay
    // valid as shapes are added.
    static std::map<int, SettingsForms> cache;
    auto it = cache.find(shape.entries);
    if (it == cache.end()) {
        SettingsForms forms;
        // Takes over the one reference makeSettingsDictionary hands out, so no release is needed
        // here.
        forms.dictionary = ZEPRef<ZEPDictionary>::adopt(makeSettingsDictionary(shape.entries, shape.nested));
        forms.map = makeSettingsVariantMap(shape.entries, shape.nested);
        forms.text = forms.dictionary->marshal();
        forms.json = QJsonDocument::fromVariant(forms.map);
        it = cache.emplace(shape.entries, std::move(forms)).first;
    }
    return it->second;
}

} // namespace bench
