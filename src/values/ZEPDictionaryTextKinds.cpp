// The dictionary's getters and setter of the types that the text form holds as other
// kinds: 64-bit integers (an eLong, or an eString of digits) and dates and times (an
// eString of ISO 8601 text).

#include <zepbase/ZEPDictionary.h>

#include "ZEPDateTime_p.h"
#include "ZEPDictionary_p.h"

QString zepdatetime::textOf(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const int offset = dateTime.offsetFromUtc();
    const QDateTime written
        = dateTime.timeSpec() == Qt::UTC || offset % 60 != 0 ? dateTime.toUTC() : dateTime.toOffsetFromUtc(offset);
    const QString text = written.toString(Qt::ISODateWithMs);
    return text.isEmpty() ? QString() : text;
}

QDateTime zepdatetime::fromText(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

qint64 ZEPDictionary::getInt64(const QString& key, qint64 defaultValue) const
{
    const ZEPValue* value = ZEPDictionaryPrivate::findForGetter(*this, key, ZEPDictionaryPrivate::kAnyKind);
    return value ? value->asInt64() : defaultValue;
}

QDateTime ZEPDictionary::getDateTime(const QString& key, const QDateTime& defaultValue) const
{
    const ZEPValue* value = ZEPDictionaryPrivate::findForGetter(*this, key, ZEPDictionaryPrivate::kAnyKind);
    if (!value)
        return defaultValue;
    return value->type() == eString ? zepdatetime::fromText(value->asString()) : QDateTime();
}

void ZEPDictionary::set(const QString& key, const QDateTime& value)
{
    set(key, zepdatetime::textOf(value));
}
