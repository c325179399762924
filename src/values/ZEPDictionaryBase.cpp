#include <zepbase/ZEPDictionaryBase.h>

ZEPDictionaryBase::ZEPDictionaryBase() = default;

// ZEPBase's default constructor on purpose: a copy is a new object with a count and
// a lock of its own.
ZEPDictionaryBase::ZEPDictionaryBase(const ZEPDictionaryBase&)
    : ZEPBase()
{
}

ZEPDictionaryBase& ZEPDictionaryBase::operator=(const ZEPDictionaryBase&)
{
    return *this;
}

ZEPDictionaryBase::~ZEPDictionaryBase() = default;

QString ZEPDictionaryBase::operator[](const QString& key) const
{
    return get(key);
}
