// The writing half of the text form of values and dictionaries (see
// ZEPMarshalFormat_p.h); ZEPValueReader.cpp reads what this writes.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include "ZEPMarshalFormat_p.h"
#include "ZEPStringCoding_p.h"
#include "foundation/ZEPText_p.h"
#include "foundation/ZEPVisitGuard_p.h"
#include "values/ZEPDictionary_p.h"

#include <QtCore/QLatin1Char>
#include <QtCore/QLatin1String>

#include <typeinfo>

namespace {

using Private = ZEPDictionaryPrivate;

// Dictionaries on this thread whose marshal() is running. A dictionary met again
// further down its own nesting is written as empty, which gives a dictionary that
// holds itself a finite text; one held twice side by side is not being visited the
// second time and is written in full.
struct MarshalVisit
{
};
using Marshalling = zepguard::ThreadFrame<MarshalVisit, const ZEPDictionary*>;

void appendValueText(QString& out, const ZEPValue& value)
{
    const eValueType type = value.type();
    out += zepformat::tagFor(type);
    // The string form encoded, written straight into `out`. The string forms of bools
    // and longs are made of plain characters only, so they are written as they stand.
    switch (type) {
    case eBool:
        out += QLatin1String(value.asBool() ? zepformat::kTrueText : zepformat::kFalseText);
        break;
    case eLong:
        zeptext::appendDecimal(out, value.asLong());
        break;
    default:
        ZEPStringCoding::appendEncoded(out, value.asString());
        break;
    }
}

void appendItemText(QString& out, const QString& key, const ZEPValue& value)
{
    // Key and value text are appended as they stand: a "%" in the key is text, not a
    // place marker.
    out += key;
    out += QLatin1Char(zepformat::kKeyValueSeparator);
    appendValueText(out, value);
}

} // namespace

QString ZEPValue::marshal()
{
    QString text;
    appendValueText(text, *this);
    return text;
}

const ZEPValue* ZEPDictionaryPrivate::marshalledValue(const ZEPDictionary& dictionary, const QString& key)
{
    // For a single step, exists() is exactly a search of the own entries and then the
    // parent chain, which is where the value is taken from.
    if (!isPath(key))
        return dictionary._internalGetValue(key, true);
    // A dotted key is first walked as a path; only if that finds something is the
    // key taken whole.
    if (!dictionary.exists(key))
        return nullptr;
    const ZEPValue* value = dictionary._internalGetValue(key, false);
    if (!value && dictionary.m_parent)
        value = dictionary.m_parent->_internalGetValue(key, true);
    return value;
}

QString ZEPDictionary::marshal() const
{
    if (Marshalling::isVisiting(this))
        return QString();
    const Marshalling marshalling(this);
    QString text;
    bool first = true;
    // keys() is virtual: only this class's own keys() is known to list exactly the
    // map's keys, in its order, so that the map can be walked instead. The map is not
    // changed while it is walked: nothing below writes to it, lookups included.
    if (typeid(*this) == typeid(ZEPDictionary)) {
        text.reserve(int(m_entries.size()) * 16);
        for (auto it = m_entries.cbegin(), end = m_entries.cend(); it != end; ++it) {
            if (!first)
                text += QLatin1Char(zepformat::kItemSeparator);
            first = false;
            // An own single-step key is where marshalledValue() would find its value.
            const QString& key = it.key();
            if (!Private::isPath(key)) {
                appendItemText(text, key, it.value());
            } else if (const ZEPValue* value = Private::marshalledValue(*this, key)) {
                appendItemText(text, key, *value);
            }
        }
        zeptext::trimSlack(text);
        return text;
    }

    const QStringList ownKeys = keys();
    text.reserve(int(ownKeys.size()) * 16);
    for (const QString& key : ownKeys) {
        if (!first)
            text += QLatin1Char(zepformat::kItemSeparator);
        first = false;
        // A key that yields no value still takes its place between separators, as an
        // empty item that reading skips.
        if (const ZEPValue* value = Private::marshalledValue(*this, key))
            appendItemText(text, key, *value);
    }
    zeptext::trimSlack(text);
    return text;
}

QString ZEPDictionary::marshalItem(const QString& key) const
{
    const ZEPValue* value = Private::marshalledValue(*this, key);
    if (!value)
        return QString();
    QString item;
    appendItemText(item, key, *value);
    return item;
}
