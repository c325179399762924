// The reading half of the text form of values and dictionaries (see
// ZEPMarshalFormat_p.h): reads what ZEPValueWriter.cpp writes.

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include "ZEPMarshalFormat_p.h"
#include "ZEPStringCoding_p.h"
#include "values/ZEPDictionary_p.h"

#include <QtCore/QLatin1Char>
#include <QtCore/QLatin1String>
#include <QtCore/QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The number that a body of plain characters stands for when it is written the way
// QString::number writes a 32-bit number of at most nine digits, which QString::toInt
// reads back unchanged. False for every other body.
bool readCanonicalDecimal(QStringView body, qint32& number)
{
    const char16_t* p = body.utf16();
    const char16_t* const end = p + body.size();
    const bool negative = p < end && *p == u'-';
    if (negative)
        ++p;
    const qsizetype digits = end - p;
    if (digits < 1 || digits > 9 || (*p == u'0' && (digits > 1 || negative)))
        return false;
    qint32 magnitude = 0;
    for (; p < end; ++p) {
        const unsigned digit = unsigned(*p) - u'0';
        if (digit > 9)
            return false;
        magnitude = magnitude * 10 + qint32(digit);
    }
    number = negative ? -magnitude : magnitude;
    return true;
}

// The number that a body stands for when it decodes to decimal notation of the shape
// that QString::number writes ("-1.5", "2e+08", "1.23457e-05") and the number is
// normal. QString::toDouble rounds such a text correctly, as std::from_chars does, so
// both give the same number. False for everything else, which Qt then reads.
bool readPlainDouble(QStringView body, double& number)
{
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char text[32];
    const qsizetype length = ZEPStringCoding::decodeAscii(body, text, sizeof text);
    if (length <= 0)
        return false;
    const char* p = text;
    const char* const end = text + length;
    const auto digits = [&p, end] {
        const char* const first = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p - first;
    };
    if (*p == '-')
        ++p;
    if (digits() == 0)
        return false;
    if (p < end && *p == '.') {
        ++p;
        if (digits() == 0)
            return false;
    }
    if (p < end && *p == 'e') {
        ++p;
        if (p == end || (*p != '+' && *p != '-'))
            return false;
        ++p;
        const auto exponentDigits = digits();
        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }
    if (p != end)
        return false;
    const std::from_chars_result read = std::from_chars(text, end, number);
    return read.ec == std::errc() && read.ptr == end && std::isnormal(number);
#else
    Q_UNUSED(body);
    Q_UNUSED(number);
    return false;
#endif
}

// A value text read as far as the kinds that need no access to a value's inside:
// everything but the string list, which ZEPValue::unmarshal reads itself. The order
// of the messages (a bad escape in the body, then an unknown tag) is that of
// decoding the whole body first.
struct ParsedValue
{
    eValueType type = eNull;
    bool isList = false; // tag "j": not read here
    bool flag = false;
    qint32 number = 0;
    double real = 0.0;
    QString text;
    ZEPDictionary* dictionary = nullptr; // holds the one reference
};

ParsedValue parseValue(QStringView text)
{
    ParsedValue parsed;
    if (text.isEmpty())
        return parsed;
    const char16_t tag = text.utf16()[0];
    const QStringView body = text.mid(1);

    // Bodies that read the same without decoding, and tags that use no body: a body
    // without "!" decodes without a message, so skipping its decoding changes nothing.
    switch (tag) {
    case zepformat::kTagLong:
        if (readCanonicalDecimal(body, parsed.number)) {
            parsed.type = eLong;
            return parsed;
        }
        break;
    case zepformat::kTagBool:
        if (body == QLatin1String(zepformat::kTrueText) || body == QLatin1String(zepformat::kFalseText)) {
            parsed.type = eBool;
            parsed.flag = body.size() == 4;
            return parsed;
        }
        break;
    case zepformat::kTagDouble:
        if (readPlainDouble(body, parsed.real)) {
            parsed.type = eDouble;
            return parsed;
        }
        break;
    case zepformat::kTagStringList:
        parsed.isList = true;
        return parsed;
    case zepformat::kTagString:
    case zepformat::kTagDictionary:
        break;
    default:
        // Read for its messages only.
        if (body.contains(QLatin1Char('!')))
            ZEPStringCoding::decode(body);
        break;
    }

    switch (tag) {
    case zepformat::kTagNull:
        // Written for eNull and eEmpty values; both read back as the kind they were.
        return parsed;
    case zepformat::kTagEmpty:
        parsed.type = eEmpty;
        return parsed;
    case zepformat::kTagBool:
        parsed.type = eBool;
        parsed.flag = ZEPStringCoding::decode(body) == QLatin1String(zepformat::kTrueText);
        return parsed;
    case zepformat::kTagLong: {
        bool ok = false;
        const qint32 number = ZEPStringCoding::decode(body).toInt(&ok, 10);
        parsed.type = eLong;
        parsed.number = ok ? number : qint32(0);
        return parsed;
    }
    case zepformat::kTagDouble: {
        bool ok = false;
        const double number = ZEPStringCoding::decode(body).toDouble(&ok);
        parsed.type = eDouble;
        parsed.real = ok ? number : 0.0;
        return parsed;
    }
    case zepformat::kTagString:
        parsed.type = eString;
        parsed.text = ZEPStringCoding::decode(body);
        return parsed;
    case zepformat::kTagDictionary:
        parsed.type = eDictionary;
        parsed.dictionary = ZEPDictionary::unmarshal(ZEPStringCoding::decode(body));
        return parsed;
    default:
        break;
    }
    ZEPBase::logError(QStringLiteral("could not unmarshal data value %1").arg(text.toString()));
    return parsed;
}

// Puts what `parsed` holds into `slot`, replacing what it held; gives up the
// reference that `parsed` holds.
void store(ZEPValue& slot, ParsedValue& parsed)
{
    switch (parsed.type) {
    case eEmpty:
        slot.set();
        break;
    case eBool:
        slot.set(parsed.flag);
        break;
    case eLong:
        slot.set(parsed.number);
        break;
    case eDouble:
        slot.set(parsed.real);
        break;
    case eString:
        slot.set(parsed.text);
        break;
    case eDictionary:
        slot.set(parsed.dictionary);
        parsed.dictionary->release();
        parsed.dictionary = nullptr;
        break;
    default:
        slot.clear();
        break;
    }
}

// An item of a dictionary text, split at its first "=" and at a second one, which
// only an item that ends in it may hold.
struct ItemShape
{
    const char16_t* begin;
    const char16_t* end;
    const char16_t* firstSeparator = nullptr;  // null when there is none
    const char16_t* secondSeparator = nullptr; // null when there is none
    bool keyHasDot = false;                    // a "." before the first "="
};

// The item from `begin` on: up to the next "," when `commaEnds`, otherwise up to `end`.
ItemShape shapeItem(const char16_t* begin, const char16_t* end, bool commaEnds)
{
    ItemShape item{begin, end};
    // Without an item separator, "=" stands in for it: it is looked for anyway.
    const char16_t stop = commaEnds ? char16_t(zepformat::kItemSeparator) : u'=';
    const char16_t* p = begin;
    for (;;) {
        // Up to the first "=" a "." is looked for as well.
        p = item.firstSeparator ? ZEPStringCoding::findAny(p, end, stop, u'=', u'=')
                                : ZEPStringCoding::findAny(p, end, stop, u'=', ZEPDictionaryPrivate::kStepSeparator);
        if (p == end)
            break;
        if (*p == ZEPDictionaryPrivate::kStepSeparator) {
            item.keyHasDot = true;
        } else if (*p == u'=') {
            if (!item.firstSeparator)
                item.firstSeparator = p;
            else if (!item.secondSeparator)
                item.secondSeparator = p;
        } else {
            break;
        }
        ++p;
    }
    item.end = p;
    return item;
}

// The ways an item is stored, each in a function of its own so that storeItem's
// frame stays small: it is on the stack once for every level of nesting being read.
// Each reads the value before it touches the entry.

// Under a key path: set() decides where it goes.
Q_NEVER_INLINE void storePathItem(ZEPDictionary& dictionary, const QString& key, QStringView valueText)
{
    dictionary.set(key, ZEPValue::unmarshal(valueText.toString()));
}

// A string list under a single step. Only ZEPValue::unmarshal can make such a value,
// and it takes a QString: the value text goes into `scratch`, which keeps its room
// from one item to the next.
Q_NEVER_INLINE void storeListItem(QMap<QString, ZEPValue>& entries, const QString& key, QStringView valueText,
                                  QString& scratch)
{
    scratch.resize(int(valueText.size()));
    std::copy(valueText.utf16(), valueText.utf16() + valueText.size(), reinterpret_cast<char16_t*>(scratch.data()));
    const ZEPValue list = ZEPValue::unmarshal(scratch);
    *entries.insert(entries.constEnd(), key, ZEPValue()) = list;
}

// A nested dictionary under a single step: read as parseValue() reads it, with a
// frame that holds no more than the decoded text on the way down.
Q_NEVER_INLINE void storeDictionaryItem(QMap<QString, ZEPValue>& entries, const QString& key, QStringView valueText)
{
    ZEPDictionary* const nested = ZEPDictionary::unmarshal(ZEPStringCoding::decode(valueText.mid(1)));
    entries.insert(entries.constEnd(), key, ZEPValue())->set(nested);
    nested->release();
}

// Any other value under a single step.
Q_NEVER_INLINE void storeValueItem(QMap<QString, ZEPValue>& entries, const QString& key, QStringView valueText)
{
    ParsedValue parsed = parseValue(valueText);
    store(*entries.insert(entries.constEnd(), key, ZEPValue()), parsed);
}

// Stores one item into `dictionary`, whose own entries are `entries`, as set() would
// store it; false when the item does not split into a key and a value text. The item
// must split at "=" into exactly two parts, where a "=" at the very end starts no
// further part: "k=v" and "k=v=" give k and v, "k=" gives only k, and "k==" gives k
// and an empty value text. A single step is the own entry under the key.
bool storeItem(ZEPDictionary& dictionary, QMap<QString, ZEPValue>& entries, const ItemShape& item, QString& scratch)
{
    if (!item.firstSeparator)
        return false;
    const char16_t* const valueStart = item.firstSeparator + 1;
    if (valueStart >= item.end)
        return false;
    if (item.secondSeparator && item.secondSeparator != item.end - 1)
        return false;
    const char16_t* const valueEnd = item.secondSeparator ? item.secondSeparator : item.end;
    const QStringView valueText(valueStart, valueEnd - valueStart);
    const QString key = QStringView(item.begin, item.firstSeparator - item.begin).toString();
    if (item.keyHasDot)
        storePathItem(dictionary, key, valueText);
    else if (*valueStart == zepformat::kTagStringList)
        storeListItem(entries, key, valueText, scratch);
    else if (*valueStart == zepformat::kTagDictionary)
        storeDictionaryItem(entries, key, valueText);
    else
        storeValueItem(entries, key, valueText);
    return true;
}

} // namespace

ZEPValue ZEPValue::unmarshal(const QString& text)
{
    ParsedValue parsed = parseValue(text);
    ZEPValue result;
    if (parsed.isList) {
        // Held as it stands; it is read as a list only when converted.
        QString* body = new QString(ZEPStringCoding::decode(QStringView(text).mid(1)));
        result.m_type = eStringList;
        result.m_payload.s = body;
        return result;
    }
    store(result, parsed);
    return result;
}

ZEPDictionary* ZEPDictionary::unmarshal(const QString& text)
{
    ZEPDictionary* dictionary = new ZEPDictionary();
    const char16_t* p = QStringView(text).utf16();
    const char16_t* const end = p + text.size();
    // Items between separators, empty ones included, except that a separator at the
    // very end leaves no empty last item. Texts written by marshal() hold their items
    // in key order, so a new key goes to the end of the map, where the insertion looks
    // first.
    QString scratch;
    while (p < end) {
        const ItemShape item = shapeItem(p, end, true);
        storeItem(*dictionary, dictionary->m_entries, item, scratch);
        if (item.end == end)
            break;
        p = item.end + 1;
    }
    return dictionary;
}

bool ZEPDictionary::unmarshalItem(const QString& item)
{
    const char16_t* const begin = QStringView(item).utf16();
    // The whole argument is the item: a "," in it is text.
    QString scratch;
    return storeItem(*this, m_entries, shapeItem(begin, begin + item.size(), false), scratch);
}
