// The dictionary's getters with a caller's default and its size.

#include <zepbase/ZEPDictionary.h>

#include "ZEPDictionary_p.h"

namespace {

using Private = ZEPDictionaryPrivate;

// The value that the converting getters answer from, or null where they answer their
// default.
const ZEPValue* convertingGetterValue(const ZEPDictionary& dictionary, const QString& key)
{
    return Private::findForGetter(dictionary, key, Private::kAnyKind);
}

} // namespace

bool ZEPDictionary::getBool(const QString& key, bool defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asBool() : defaultValue;
}

qint32 ZEPDictionary::getLong(const QString& key, qint32 defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asLong() : defaultValue;
}

double ZEPDictionary::getDouble(const QString& key, double defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asDouble() : defaultValue;
}

QString ZEPDictionary::getString(const QString& key, const QString& defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asString() : defaultValue;
}

QStringList ZEPDictionary::getStringList(const QString& key, const QStringList& defaultValue) const
{
    const ZEPValue* value = convertingGetterValue(*this, key);
    return value ? value->asStringList() : defaultValue;
}

qsizetype ZEPDictionary::count() const
{
    return m_entries.size();
}

bool ZEPDictionary::isEmpty() const
{
    return m_entries.isEmpty();
}
