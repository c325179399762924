#ifndef ZEPBASE_ZEPVALUE_H
#define ZEPBASE_ZEPVALUE_H

#include <zepbase/ZEPParseError.h>
#include <zepbase/zepbase_export.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <type_traits>

class QDebug;
class QObject;
class QVariant;
class ZEPBase;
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

// Not API: how the constructors, set() and the comparisons below sort the arguments
// that the plain overloads would take the wrong way (a pointer as bool, a 64-bit
// integer as an ambiguous call).
namespace ZEPDetail {

// Code units of text other than char, read up to a terminating zero.
template <typename Unit>
struct IsTextUnit : std::false_type
{
};
template <>
struct IsTextUnit<QChar> : std::true_type
{
};
template <>
struct IsTextUnit<char16_t> : std::true_type
{
};
template <>
struct IsTextUnit<char32_t> : std::true_type
{
};
template <>
struct IsTextUnit<wchar_t> : std::true_type
{
};
#if defined(__cpp_char8_t)
template <>
struct IsTextUnit<char8_t> : std::true_type
{
};
#endif

// Null gives a null string, as for const char*.
inline QString textFrom(const QChar* text)
{
    return text ? QString(text, -1) : QString();
}
inline QString textFrom(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}
inline QString textFrom(const char32_t* text)
{
    return text ? QString::fromUcs4(text) : QString();
}
inline QString textFrom(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}
#if defined(__cpp_char8_t)
inline QString textFrom(const char8_t* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}
#endif

template <typename T>
constexpr bool isCharacter()
{
    using U = std::remove_cv_t<T>;
#if defined(__cpp_char8_t)
    if constexpr (std::is_same_v<U, char8_t>)
        return true;
#endif
    return std::disjunction_v<std::is_same<U, char>, std::is_same<U, signed char>, std::is_same<U, unsigned char>,
                              std::is_same<U, wchar_t>, std::is_same<U, char16_t>, std::is_same<U, char32_t>>;
}

// An integer that does not promote to int (unsigned int, long, long long, qint64,
// qsizetype, size_t ...), for which the plain overloads are ambiguous.
template <typename T>
constexpr bool isWideInteger()
{
    if constexpr (!std::is_integral_v<T> || std::is_same_v<T, bool> || isCharacter<T>())
        return false;
    else
        return !std::is_same_v<decltype(+T()), int>;
}

template <typename T>
constexpr bool fitsLong(T value)
{
    if constexpr (std::is_signed_v<T>)
        return static_cast<long long>(value) >= -2147483647LL - 1 && static_cast<long long>(value) <= 2147483647LL;
    else
        return static_cast<unsigned long long>(value) <= 2147483647ULL;
}

template <typename T>
QString decimal(T value)
{
    if constexpr (std::is_signed_v<T>)
        return QString::number(static_cast<qlonglong>(value));
    else
        return QString::number(static_cast<qulonglong>(value));
}

enum class PointerRule {
    NotAPointer,
    Accepted,      // char*, a text unit pointer, QObject*, ZEPDictionary*, any other object pointer as void*
    ConstData,     // would be bool: no overload takes a pointer to const or volatile data
    Function,      // would be bool: function and member pointers
    Bytes,         // signed and unsigned char: neither text nor taken as such
    LibraryObject, // would be void*: a ZEPBase object that is not a ZEPDictionary
};

template <typename T>
constexpr PointerRule pointerRule()
{
    if constexpr (std::is_member_pointer_v<T>) {
        return PointerRule::Function;
    } else if constexpr (!std::is_pointer_v<T>) {
        return PointerRule::NotAPointer;
    } else {
        using Pointee = std::remove_pointer_t<T>;
        using Unit = std::remove_cv_t<Pointee>;
        constexpr bool isLibraryObject = std::is_convertible_v<Pointee*, ZEPBase*>;
        constexpr bool isDictionary = std::is_convertible_v<Pointee*, ZEPDictionary*>;
        constexpr bool isQObject = std::is_convertible_v<Pointee*, QObject*>;
        if constexpr (std::is_function_v<Pointee>)
            return PointerRule::Function;
        else if constexpr (std::is_volatile_v<Pointee>)
            return PointerRule::ConstData;
        else if constexpr (std::is_same_v<Unit, char> || IsTextUnit<Unit>::value)
            return PointerRule::Accepted;
        else if constexpr (std::is_same_v<Unit, signed char> || std::is_same_v<Unit, unsigned char>)
            return PointerRule::Bytes;
        else if constexpr (std::is_const_v<Pointee>)
            return PointerRule::ConstData;
        else if constexpr (isLibraryObject && !isDictionary && !isQObject)
            return PointerRule::LibraryObject;
        else
            return PointerRule::Accepted;
    }
}

template <typename T>
constexpr bool isRefusedPointer()
{
    constexpr PointerRule rule = pointerRule<T>();
    return rule != PointerRule::NotAPointer && rule != PointerRule::Accepted;
}

// Instantiated only for a refused pointer: the message says why and what to pass.
template <typename T>
constexpr void refusePointer()
{
    constexpr PointerRule rule = pointerRule<T>();
    static_assert(rule != PointerRule::ConstData,
                  "ZEPValue takes no pointer to const data (const ZEPDictionary*, const QObject*, const void*, ...): "
                  "it would be stored as bool. Pass a non-const pointer, a ZEPDictionary by reference to store a "
                  "copy of it, or text as a QString.");
    static_assert(rule != PointerRule::Function,
                  "ZEPValue takes no function or member pointer: it would be stored as bool.");
    static_assert(rule != PointerRule::Bytes,
                  "ZEPValue takes no signed or unsigned char pointer: pass text as const char* (UTF-8) or QString, "
                  "an untyped pointer as void*.");
    static_assert(rule != PointerRule::LibraryObject,
                  "ZEPValue holds only ZEPDictionary among the library's objects: any other ZEPBase pointer "
                  "(ZEPDictionaryBase*, ZEPDictionaryList*) would be stored as an untyped pointer. Cast it to "
                  "ZEPDictionary* or void* explicitly.");
}

template <typename T>
constexpr bool isPlainOperand();

} // namespace ZEPDetail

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

    // Text of any other character width, up to its terminating zero: char16_t (u"..."),
    // wchar_t (L"..."), char32_t (U"..."), QChar (QString::constData()) and, in C++20,
    // char8_t (u8"..."). An eString; null gives an eString holding a null string.
    template <typename Unit, std::enable_if_t<ZEPDetail::IsTextUnit<Unit>::value, int> = 0>
    ZEPValue(const Unit* text)
        : ZEPValue(ZEPDetail::textFrom(text))
    {
    }
    // Integers that do not promote to int (unsigned int, long, qint64, qsizetype, size_t):
    // an eLong when the value fits in 32 bits, otherwise an eString of its decimal digits,
    // so that no digit is lost in memory or in the text form. asDouble() reads it.
    template <typename Integer, std::enable_if_t<ZEPDetail::isWideInteger<Integer>(), int> = 0>
    ZEPValue(Integer value)
        : ZEPValue()
    {
        set(value);
    }
    // Does not compile: pointers to const data, function and member pointers, signed and
    // unsigned char pointers and library objects other than ZEPDictionary, which would
    // otherwise be stored as bool or as an untyped pointer. The message says what to pass.
    template <typename Pointer, std::enable_if_t<ZEPDetail::isRefusedPointer<Pointer>(), int> = 0>
    ZEPValue(Pointer)
        : ZEPValue()
    {
        ZEPDetail::refusePointer<Pointer>();
    }

    ZEPValue& operator=(const ZEPValue& other);
    // Same kind and same content; no conversion between kinds. NaN equals nothing;
    // pointers and dictionaries compare by address.
    bool operator==(const ZEPValue& other) const;
    bool operator!=(const ZEPValue& other) const { return !(*this == other); }
    // With a plain value: compared with the ZEPValue that the value makes, by the rule
    // above. value == 3 holds for an eLong 3 only, not for eDouble 3.0 or eString "3";
    // value == "on" for an eString "on".
    template <typename T, std::enable_if_t<ZEPDetail::isPlainOperand<T>(), int> = 0>
    friend bool operator==(const ZEPValue& value, const T& plain)
    {
        return value == ZEPValue(plain);
    }
    template <typename T, std::enable_if_t<ZEPDetail::isPlainOperand<T>(), int> = 0>
    friend bool operator==(const T& plain, const ZEPValue& value)
    {
        return value == ZEPValue(plain);
    }
    template <typename T, std::enable_if_t<ZEPDetail::isPlainOperand<T>(), int> = 0>
    friend bool operator!=(const ZEPValue& value, const T& plain)
    {
        return !(value == ZEPValue(plain));
    }
    template <typename T, std::enable_if_t<ZEPDetail::isPlainOperand<T>(), int> = 0>
    friend bool operator!=(const T& plain, const ZEPValue& value)
    {
        return !(value == ZEPValue(plain));
    }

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
    // As the constructors of the same arguments above.
    template <typename Unit, std::enable_if_t<ZEPDetail::IsTextUnit<Unit>::value, int> = 0>
    void set(const Unit* text)
    {
        set(ZEPDetail::textFrom(text));
    }
    template <typename Integer, std::enable_if_t<ZEPDetail::isWideInteger<Integer>(), int> = 0>
    void set(Integer value)
    {
        if (ZEPDetail::fitsLong(value))
            set(static_cast<qint32>(value));
        else
            set(ZEPDetail::decimal(value));
    }
    template <typename Pointer, std::enable_if_t<ZEPDetail::isRefusedPointer<Pointer>(), int> = 0>
    void set(Pointer)
    {
        ZEPDetail::refusePointer<Pointer>();
    }

    eValueType type() const;
    bool isNull() const;
    bool isEmpty() const;

    // QString::arg(value) does not compile: every conversion below is an equal match.
    // Name the one meant: arg(value.asString()), arg(value.asLong()).
    operator bool() const;
    bool asBool() const;
    // Doubles truncate toward zero; NaN and values outside 32 bits give -2147483648.
    // Strings parse in base 10 and give 0 when they do not parse in 32 bits.
    operator qint32() const;
    qint32 asLong() const;
    // Every integer that set(qint64) stored, whichever kind it holds it as: an eLong,
    // or an eString of decimal digits (read as QString::toLongLong reads them). An eBool
    // gives 1 or 0; an eDouble is truncated toward zero where that fits in 64 bits, so
    // a whole double is exact. Anything else gives 0, with `*ok` (when given) false.
    qint64 asInt64(bool* ok = nullptr) const;
    operator double() const;
    double asDouble() const;
    // A double as QString::number(value, 'g', 6) shows it, six significant digits; the
    // value text (marshal()) holds it exactly.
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

    // The value's text: its kind letter and its string form, encoded; a double as the
    // shortest decimal that reads back to it (docs/format.md).
    QString marshal();
    // A value read from a value text; the empty text gives eNull. The tags of eNull
    // and eEmpty read back as those kinds; those of eObject and ePointer, and any
    // tag of no kind, log "Error  could not unmarshal data value <text>" and give eNull.
    static ZEPValue unmarshal(const QString& text);
    // The same value, with the first problem met filled into `error` (NoError when
    // there is none, and also when `error` is null); the same lines are logged. See
    // <zepbase/ZEPParseError.h> for what counts as a problem.
    static ZEPValue unmarshal(const QString& text, ZEPParseError* error);

    // Conversion to and from QVariant, kind for kind:
    //   eNull  <-> an invalid QVariant        eEmpty      <-> std::nullptr_t
    //   eBool  <-> bool                       eLong       <-> int
    //   eDouble <-> double (and from float)   eString     <-> QString
    //   eObject <-> QObject* (and from a pointer to any QObject-derived class)
    //   ePointer <-> void*                    eStringList <-> QStringList (and from a
    //                                         QVariantList holding only QStrings)
    //   eDictionary <-> QVariantMap of the dictionary's own entries (and from QVariantHash)
    // Other integer types are read as the constructors read them: an eLong in 32 bits,
    // otherwise an eString of the digits. A QDateTime becomes an eString of its ISO 8601
    // text, as ZEPDictionary::set(key, QDateTime) stores it (the text form has no date
    // kind, so toVariant() gives that text back as a QString). See
    // ZEPDictionary::toVariantMap() for nesting.
    QVariant toVariant() const;
    // Anything else gives eNull, as does text the text form cannot carry (U+0000, a lone
    // surrogate), a QDateTime that has no such text (not valid, outside the years 1 to
    // 9999) and, in a map, a key it cannot carry; `*ok` (when given) is then false,
    // otherwise true. A map keeps every entry that can be carried.
    static ZEPValue fromVariant(const QVariant& variant, bool* ok = nullptr);

private:
    friend class ZEPValuePrivate;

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

namespace ZEPDetail {

// A plain value that a comparison with a ZEPValue takes: what a ZEPValue is made from.
template <typename T>
constexpr bool isPlainOperand()
{
    return !std::is_base_of_v<ZEPValue, T> && std::is_constructible_v<ZEPValue, const T&>;
}

} // namespace ZEPDetail

// The kind's name: "eNull" ... "eStringList"; a number outside them as eValueType(n).
ZEPBASE_EXPORT QDebug operator<<(QDebug debug, eValueType type);
// The kind and the content: ZEPValue(eLong, 3), ZEPValue(eString, "on"),
// ZEPValue(eDictionary, ZEPDictionary(...)). Pointers are shown as addresses and are
// not followed.
ZEPBASE_EXPORT QDebug operator<<(QDebug debug, const ZEPValue& value);

#endif // ZEPBASE_ZEPVALUE_H
