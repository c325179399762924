#ifndef ZEPBASE_ZEPVALUE_H
#define ZEPBASE_ZEPVALUE_H

#include <zepbase/zepbase_export.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

class QObject;
class ZEPDictionary;

// The kinds a ZEPValue can hold. The numbers are part of the text format: the kind
// letter of a marshalled value is 'a' plus the number.
enum eValueType {
    eNull = 0,  // nothing: default-constructed or cleared
    eEmpty = 1, // nothing, set explicitly empty with set()
    eBool = 2,
    eLong = 3, // signed 32-bit integer
    eDouble = 4,
    eObject = 5,  // QObject pointer, neither owned nor watched
    ePointer = 6, // untyped pointer, neither owned nor watched
    eString = 7,
    eDictionary = 8, // ZEPDictionary pointer, holding one reference
    eStringList = 9, // kept as the list's encoded text (marshalStringList)
};

// A small tagged value: one of nine kinds of data, or nothing. It converts itself
// to every plain type whatever kind it holds; a kind that does not convert gives
// false, 0, 0.0, a null string, an empty list or a null pointer.
//
// A value holding a dictionary holds one reference to it; copies share the
// dictionary, each with a reference of its own. A null dictionary pointer gives an
// eNull value. Unsynchronized: callers serialize.
class ZEPBASE_EXPORT ZEPValue
{
public:
    ZEPValue();
    ZEPValue(bool value);
    ZEPValue(qint32 value);
    ZEPValue(const double& value);
    ZEPValue(const QString& value);
    // UTF-8, as QString::fromUtf8 reads it; null gives an eString holding a null string.
    ZEPValue(const char* value);
    ZEPValue(const QStringList& value);
    // Retains the dictionary; null gives eNull.
    ZEPValue(ZEPDictionary* value);
    ZEPValue(QObject* value);
    ZEPValue(void* value);
    ZEPValue(const ZEPValue& other);
    virtual ~ZEPValue();

    ZEPValue& operator=(const ZEPValue& other);
    // Same kind and same content; no conversion between kinds. NaN equals nothing;
    // pointers and dictionaries compare by address.
    bool operator==(const ZEPValue& other) const;

    // Frees or releases what the value holds; the value becomes eNull.
    void clear();
    // Makes the value eEmpty.
    void set();
    void set(bool value);
    void set(qint32 value);
    void set(const double& value);
    void set(const QString& value);
    void set(const char* value);
    void set(const QStringList& value);
    void set(ZEPDictionary* value);
    void set(QObject* value);
    void set(void* value);

    eValueType type() const;
    bool isNull() const;
    bool isEmpty() const;

    operator bool() const;
    bool asBool() const;
    // Doubles truncate toward zero; NaN and values outside 32 bits give -2147483648.
    // Strings parse in base 10 and give 0 when they do not parse in 32 bits.
    operator qint32() const;
    qint32 asLong() const;
    operator double() const;
    double asDouble() const;
    operator QString() const;
    QString asString() const;
    operator QStringList() const;
    QStringList asStringList() const;
    // The held dictionary, borrowed: no reference is added for the caller.
    operator ZEPDictionary*() const;
    ZEPDictionary* asDictionary() const;
    operator QObject*() const;
    operator void*() const;
    void* asVoidPointer() const;

    // The value's text: its kind letter and its string form, encoded.
    QString marshal();
    // A value read from a value text; the empty text gives eNull. The tags of eNull
    // and eEmpty read back as those kinds; those of eObject and ePointer, and any
    // tag of no kind, log "Error  could not unmarshal data value <text>" and give eNull.
    static ZEPValue unmarshal(const QString& text);

private:
    eValueType m_type;
    union Payload {
        bool b;
        qint32 l;
        double* d;
        QObject* o;
        void* p;
        QString* s;
        ZEPDictionary* dict;
        quint64 raw;
    } m_payload;
};

#endif // ZEPBASE_ZEPVALUE_H
