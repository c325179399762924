/*
 * Holds one value of a kind chosen at run time: the kind says which member of a shared 64-bit
 * payload is meaningful, so each read switches on it first. Doubles, strings and string lists sit
 * in heap cells that the value owns, a dictionary is held by a counted reference, and object and
 * untyped pointers are only borrowed. Constructors start from null and go through set(), which,
 * like assignment, gets hold of any new cell or reference before clear() gives up the old one. The
 * conversion operators do the reading, and their as...() twins mostly just forward to them.
 */
#include <zepbase/ZEPValue.h>

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>

#include "foundation/ZEPTextFormat_p.h"
#include "foundation/ZEPText_p.h"
#include "values/ZEPDictionary_p.h"
#include "values/ZEPValue_p.h"

#include <QtCore/QLatin1String>

#include <cmath>
#include <limits>
#include <utility>

// The layout is part of the binary interface: vptr, kind, one 64-bit payload.
static_assert(sizeof(void*) != 8 || sizeof(ZEPValue) == 24, "ZEPValue is vptr + kind + one 64-bit payload");

namespace {

// Truncation toward zero; NaN and everything whose truncation falls outside 32 bits
// gives the lowest value, as a 32-bit conversion on the original platform did.
qint32 doubleToLong(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<qint32>::min();
    const double truncated = std::trunc(value);
    // The range is tested after truncation, so 2147483647.9 still gives 2147483647 while
    // 2147483648.0 gives the lowest value. The test has to come before the cast, because
    // converting an out-of-range double to an integer is undefined in C++.
    if (truncated < -2147483648.0 || truncated > 2147483647.0)
        return std::numeric_limits<qint32>::min();
    return qint32(truncated);
}

} // namespace

// The other constructors delegate here first: set() and assignment begin by clearing the old
// content, and must find a kind that owns nothing rather than uninitialized members.
ZEPValue::ZEPValue()
    : m_type(eNull)
{
    m_payload.raw = 0;
}

ZEPValue::ZEPValue(bool value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(qint32 value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(const double& value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(const QString& value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(const char* value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(const QStringList& value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(ZEPDictionary* value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(QObject* value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(void* value)
    : ZEPValue()
{
    set(value);
}

ZEPValue::ZEPValue(const ZEPValue& other)
    : ZEPValue()
{
    *this = other;
}

ZEPValue::~ZEPValue()
{
    clear();
}

ZEPValue& ZEPValue::operator=(const ZEPValue& other)
{
    if (&other == this)
        return *this;
    // The new payload is made before the old one goes: `other` may live inside the
    // dictionary that this value holds the last reference to.
    Payload next;
    next.raw = 0;
    switch (other.m_type) {
    case eNull:
    case eEmpty:
        break;
    case eBool:
        next.b = other.m_payload.b;
        break;
    case eLong:
        next.l = other.m_payload.l;
        break;
    case eDouble:
        // Each value owns its own cell, since clear() deletes it; copying the pointer would lead
        // to a double delete.
        next.d = new double(*other.m_payload.d);
        break;
    case eObject:
        next.o = other.m_payload.o;
        break;
    case ePointer:
        next.p = other.m_payload.p;
        break;
    case eString:
    case eStringList:
        next.s = new QString(*other.m_payload.s);
        break;
    case eDictionary:
        next.dict = other.m_payload.dict;
        // A copy shares the dictionary instead of duplicating its entries, so a change made
        // through one value shows in the other. The added reference is the one that clear() gives
        // back later.
        next.dict->retain();
        break;
    }
    // Read before clear(), which may destroy `other` along with the dictionary it lives in.
    const eValueType nextType = other.m_type;
    clear();
    m_type = nextType;
    m_payload = next;
    return *this;
}

// Kinds must match before contents count: an eLong 1 and an eDouble 1.0 are unequal. Dictionaries,
// objects and pointers compare by address, so two dictionaries with the same entries differ.
bool ZEPValue::operator==(const ZEPValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case eNull:
    case eEmpty:
        return true;
    case eBool:
        return m_payload.b == other.m_payload.b;
    case eLong:
        return m_payload.l == other.m_payload.l;
    case eDouble:
        // A NaN is unequal even to itself, so a value holding one does not equal its own copy.
        return *m_payload.d == *other.m_payload.d;
    case eObject:
        return m_payload.o == other.m_payload.o;
    case ePointer:
        return m_payload.p == other.m_payload.p;
    case eString:
    case eStringList:
        return *m_payload.s == *other.m_payload.s;
    case eDictionary:
        return m_payload.dict == other.m_payload.dict;
    }
    return false;
}

void ZEPValue::clear()
{
    const eValueType type = m_type;
    const Payload payload = m_payload;
    // The value is already cleared when what it held goes, so a destructor that
    // reaches this value again through a dictionary finds it empty.
    m_type = eNull;
    m_payload.raw = 0;
    switch (type) {
    case eDouble:
        delete payload.d;
        break;
    case eString:
    case eStringList:
        delete payload.s;
        break;
    case eDictionary:
        // Inside a dictionary's destruction this hands the reference to its work list.
        ZEPDictionaryPrivate::releaseHeld(payload.dict);
        break;
    // The remaining kinds own nothing; in particular, a QObject or untyped pointer is left alone.
    default:
        break;
    }
}

void ZEPValue::set()
{
    clear();
    m_type = eEmpty;
}

void ZEPValue::set(bool value)
{
    clear();
    m_type = eBool;
    m_payload.b = value;
}

void ZEPValue::set(qint32 value)
{
    clear();
    m_type = eLong;
    m_payload.l = value;
}

void ZEPValue::set(const double& value)
{
    // Read before clear(): the reference may be this value's own cell.
    double* cell = new double(value);
    clear();
    m_type = eDouble;
    m_payload.d = cell;
}

void ZEPValue::set(const QString& value)
{
    // Copied before clear(), since the string may belong to what this value is about to release.
    // If the allocation throws, the old content is still intact.
    QString* cell = new QString(value);
    clear();
    m_type = eString;
    m_payload.s = cell;
}

void ZEPValue::set(const char* value)
{
    QString* cell = new QString(QString::fromUtf8(value));
    clear();
    m_type = eString;
    m_payload.s = cell;
}

void ZEPValue::set(const QStringList& value)
{
    // The list is kept as one marshalled string, which the QStringList conversion parses again on
    // each read.
    QString* cell = new QString(marshalStringList(value));
    clear();
    m_type = eStringList;
    m_payload.s = cell;
}

// Stores text that is already in marshalled list form, without parsing or checking it here.
void ZEPValuePrivate::setListText(ZEPValue& value, QString listText)
{
    QString* cell = new QString(std::move(listText));
    value.clear();
    value.m_type = eStringList;
    value.m_payload.s = cell;
}

void ZEPValue::set(ZEPDictionary* value)
{
    // Retained before the old payload is released, so that setting the dictionary
    // already held (or one kept alive only by it) leaves its count as it was.
    if (value)
        value->retain();
    // A null pointer leaves the value eNull, not an eDictionary with a null payload. Assignment
    // and the string conversion rely on this when they call through the pointer unchecked.
    clear();
    if (value) {
        m_type = eDictionary;
        m_payload.dict = value;
    }
}

void ZEPValue::set(QObject* value)
{
    // Ownership is not taken, and a null pointer still gives the kind eObject, so isNull() is
    // false for it.
    clear();
    m_type = eObject;
    m_payload.o = value;
}

void ZEPValue::set(void* value)
{
    clear();
    m_type = ePointer;
    m_payload.p = value;
}

eValueType ZEPValue::type() const
{
    return m_type;
}

bool ZEPValue::isNull() const
{
    return m_type == eNull;
}

bool ZEPValue::isEmpty() const
{
    return m_type == eEmpty;
}

ZEPValue::operator bool() const
{
    switch (m_type) {
    case eBool:
        return m_payload.b;
    case eLong:
        return m_payload.l != 0;
    case eDouble:
        return *m_payload.d != 0.0;
    case eObject:
        return m_payload.o != nullptr;
    case eDictionary:
        return m_payload.dict != nullptr;
    case eString:
    case eStringList:
        // Tests for a null string, not for its content: an empty but non-null string and the text
        // "false" both count as true.
        return !m_payload.s->isNull();
    case eNull:
    case eEmpty:
    case ePointer:
        break;
    }
    return false;
}

bool ZEPValue::asBool() const
{
    return operator bool();
}

ZEPValue::operator qint32() const
{
    switch (m_type) {
    case eBool:
        return m_payload.b ? 1 : 0;
    case eLong:
        return m_payload.l;
    case eDouble:
        return doubleToLong(*m_payload.d);
    case eString: {
        bool ok = false;
        const qint32 result = zeptext::toInt32(*m_payload.s, 10, &ok);
        return ok ? result : 0;
    }
    default:
        break;
    }
    return 0;
}

qint32 ZEPValue::asLong() const
{
    return operator qint32();
}

qint64 ZEPValue::asInt64(bool* ok) const
{
    bool converted = true;
    qint64 result = 0;
    switch (m_type) {
    case eBool:
        result = m_payload.b ? 1 : 0;
        break;
    case eLong:
        result = m_payload.l;
        break;
    case eDouble: {
        // -2^63 and 2^63 are exact doubles; the truncation is exact in between.
        const double truncated = std::trunc(*m_payload.d);
        // The upper bound is exclusive because 2^63 itself does not fit in a qint64. NaN fails
        // both comparisons, so it is reported as not converted. Unlike the 32-bit conversion, an
        // out-of-range double gives 0 here.
        converted = truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0;
        result = converted ? qint64(truncated) : 0;
        break;
    }
    case eString:
        result = m_payload.s->toLongLong(&converted, 10);
        break;
    default:
        converted = false;
        break;
    }
    if (ok)
        *ok = converted;
    return result;
}

ZEPValue::operator double() const
{
    switch (m_type) {
    case eBool:
        return m_payload.b ? 1.0 : 0.0;
    case eLong:
        return double(m_payload.l);
    case eDouble:
        return *m_payload.d;
    case eString: {
        bool ok = false;
        const double result = m_payload.s->toDouble(&ok);
        return ok ? result : 0.0;
    }
    default:
        break;
    }
    return 0.0;
}

double ZEPValue::asDouble() const
{
    return operator double();
}

ZEPValue::operator QString() const
{
    switch (m_type) {
    case eBool:
        return QLatin1String(m_payload.b ? zepformat::kTrueText : zepformat::kFalseText);
    case eLong:
        return QString::number(m_payload.l);
    case eDouble:
        // Six significant digits lose precision: 1234567.0 becomes "1.23457e+06", which does not
        // read back as the same number.
        return QString::number(*m_payload.d, 'g', 6);
    case eObject:
        return QStringLiteral("QObject instance at %1").arg(quintptr(m_payload.o), 16, 16, QLatin1Char(' '));
    case eString:
    case eStringList:
        return *m_payload.s;
    case eDictionary:
        return m_payload.dict->marshal();
    case eNull:
    case eEmpty:
    case ePointer:
        break;
    }
    return QString();
}

QString ZEPValue::asString() const
{
    return operator QString();
}

ZEPValue::operator QStringList() const
{
    switch (m_type) {
    case eBool:
    case eLong:
    case eDouble:
    case eObject:
        return QStringList(operator QString());
    case eString:
        return QStringList(*m_payload.s);
    case eDictionary:
        // A fixed placeholder, not the dictionary's content; the QString conversion is the one
        // that writes the entries out.
        return QStringList(QStringLiteral("Value Table"));
    case eStringList:
        return unmarshalStringList(*m_payload.s);
    case eNull:
    case eEmpty:
    case ePointer:
        break;
    }
    return QStringList();
}

QStringList ZEPValue::asStringList() const
{
    return operator QStringList();
}

ZEPValue::operator ZEPDictionary*() const
{
    // The pointer is borrowed: no reference is added, so a caller that keeps it beyond this
    // value's hold must retain it.
    return m_type == eDictionary ? m_payload.dict : nullptr;
}

ZEPDictionary* ZEPValue::asDictionary() const
{
    return operator ZEPDictionary*();
}

ZEPValue::operator QObject*() const
{
    return m_type == eObject ? m_payload.o : nullptr;
}

ZEPValue::operator void*() const
{
    // Only ePointer answers here; a held QObject or dictionary gives null, not its address.
    return m_type == ePointer ? m_payload.p : nullptr;
}

void* ZEPValue::asVoidPointer() const
{
    return operator void*();
}
