#ifndef ZEPBASE_ZEPDICTIONARYBASE_H
#define ZEPBASE_ZEPDICTIONARYBASE_H

#include <zepbase/ZEPBase.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

// The interface of a dictionary keyed by strings, as the dictionary list consults it.
// Keys are key paths whose steps are separated by ".".
// Unsynchronized: callers serialize.
class ZEPBASE_EXPORT ZEPDictionaryBase : public ZEPBase
{
public:
    ZEPDictionaryBase();
    // Copies nothing: a fresh count of 1 and a lock of its own.
    ZEPDictionaryBase(const ZEPDictionaryBase& other);
    // Changes nothing.
    ZEPDictionaryBase& operator=(const ZEPDictionaryBase& other);
    ~ZEPDictionaryBase() override;

    virtual void clear() = 0;
    virtual void set(const QString& key, const QString& value) = 0;
    virtual QString get(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
    virtual QStringList values() const = 0;
    // What get() answers for the key.
    virtual QString operator[](const QString& key) const;
    virtual ZEPValue getValue(const QString& key) const = 0;
};

#endif // ZEPBASE_ZEPDICTIONARYBASE_H
