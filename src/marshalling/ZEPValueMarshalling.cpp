// The text form of values and dictionaries (see ZEPMarshalFormat_p.h).

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include "ZEPMarshalFormat_p.h"

#include <QtCore/QLatin1Char>
#include <QtCore/QLatin1String>

namespace {

// Dictionaries on this thread whose marshal() is running, innermost first. A
// dictionary met again further down its own nesting is written as empty, which
// gives a dictionary that holds itself a finite text; one held twice side by side
// is not on the stack the second time and is written in full.
struct MarshalFrame
{
    const ZEPDictionary* dictionary;
    const MarshalFrame* outer;
};

thread_local const MarshalFrame* t_marshalling = nullptr;

class Marshalling
{
public:
    explicit Marshalling(const ZEPDictionary* dictionary)
        : m_frame { dictionary, t_marshalling }
    {
        t_marshalling = &m_frame;
    }
    ~Marshalling() { t_marshalling = m_frame.outer; }
    Marshalling(const Marshalling&) = delete;
    Marshalling& operator=(const Marshalling&) = delete;

    static bool isMarshalling(const ZEPDictionary* dictionary)
    {
        for (const MarshalFrame* frame = t_marshalling; frame; frame = frame->outer) {
            if (frame->dictionary == dictionary)
                return true;
        }
        return false;
    }

private:
    MarshalFrame m_frame;
};

void appendValueText(QString& out, const ZEPValue& value)
{
    out += zepformat::tagFor(value.type());
    out += marshalString(value.asString());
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

ZEPValue ZEPValue::unmarshal(const QString& text)
{
    ZEPValue result;
    if (text.isEmpty())
        return result;
    const QString body = unmarshalString(text.mid(1));
    const ushort tag = text.at(0).unicode();
    switch (tag) {
    case zepformat::kTagNull:
        // Written for eNull and eEmpty values; both read back as the kind they were.
        return result;
    case zepformat::kTagEmpty:
        result.set();
        return result;
    case zepformat::kTagBool:
        result.set(body == QLatin1String(zepformat::kTrueText));
        return result;
    case zepformat::kTagLong: {
        bool ok = false;
        const qint32 number = body.toInt(&ok, 10);
        result.set(ok ? number : qint32(0));
        return result;
    }
    case zepformat::kTagDouble: {
        bool ok = false;
        const double number = body.toDouble(&ok);
        result.set(ok ? number : 0.0);
        return result;
    }
    case zepformat::kTagString:
        result.set(body);
        return result;
    case zepformat::kTagDictionary: {
        ZEPDictionary* dictionary = ZEPDictionary::unmarshal(body);
        result.set(dictionary);
        dictionary->release();
        return result;
    }
    case zepformat::kTagStringList:
        // Held as it stands; it is read as a list only when converted.
        result.m_type = eStringList;
        result.m_payload.s = new QString(body);
        return result;
    default:
        break;
    }
    ZEPBase::logError(QStringLiteral("could not unmarshal data value %1").arg(text));
    return result;
}

const ZEPValue* ZEPDictionary::marshalledValue(const QString& key) const
{
    // For a single step, exists() is exactly a search of the own entries and then the
    // parent chain, which is where the value is taken from.
    if (key.indexOf(QLatin1Char('.')) < 0)
        return _internalGetValue(key, true);
    // A dotted key is first walked as a path; only if that finds something is the
    // key taken whole.
    if (!exists(key))
        return nullptr;
    const ZEPValue* value = _internalGetValue(key, false);
    if (!value && m_parent)
        value = m_parent->_internalGetValue(key, true);
    return value;
}

QString ZEPDictionary::marshal() const
{
    if (Marshalling::isMarshalling(this))
        return QString();
    const Marshalling marshalling(this);
    const QStringList ownKeys = keys();
    QString text;
    text.reserve(int(ownKeys.size()) * 16);
    bool first = true;
    for (const QString& key : ownKeys) {
        if (!first)
            text += QLatin1Char(zepformat::kItemSeparator);
        first = false;
        // A key that yields no value still takes its place between separators, as an
        // empty item that reading skips.
        if (const ZEPValue* value = marshalledValue(key))
            appendItemText(text, key, *value);
    }
    return text;
}

QString ZEPDictionary::marshalItem(const QString& key) const
{
    const ZEPValue* value = marshalledValue(key);
    if (!value)
        return QString();
    QString item;
    appendItemText(item, key, *value);
    return item;
}

ZEPDictionary* ZEPDictionary::unmarshal(const QString& text)
{
    ZEPDictionary* dictionary = new ZEPDictionary();
    const qsizetype length = text.size();
    qsizetype start = 0;
    // Items between separators, empty ones included, except that a separator at the
    // very end leaves no empty last item.
    while (start < length) {
        const qsizetype separator = text.indexOf(QLatin1Char(zepformat::kItemSeparator), start);
        const qsizetype end = separator < 0 ? length : separator;
        dictionary->unmarshalItem(text.mid(start, end - start));
        if (separator < 0)
            break;
        start = separator + 1;
    }
    return dictionary;
}

bool ZEPDictionary::unmarshalItem(const QString& item)
{
    // The item must split at "=" into exactly two parts, where a "=" at the very end
    // starts no further part: "k=v" and "k=v=" give k and v, "k=" gives only k, and
    // "k==" gives k and an empty value text.
    const QLatin1Char separator(zepformat::kKeyValueSeparator);
    const qsizetype keyEnd = item.indexOf(separator);
    if (keyEnd < 0)
        return false;
    const qsizetype valueStart = keyEnd + 1;
    if (valueStart >= item.size())
        return false;
    const qsizetype valueEnd = item.indexOf(separator, valueStart);
    if (valueEnd >= 0 && valueEnd != item.size() - 1)
        return false;
    const qsizetype valueLength = (valueEnd < 0 ? item.size() : valueEnd) - valueStart;
    set(item.left(keyEnd), ZEPValue::unmarshal(item.mid(valueStart, valueLength)));
    return true;
}
