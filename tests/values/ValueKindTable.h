#ifndef ZEPBASE_TESTS_VALUEKINDTABLE_H
#define ZEPBASE_TESTS_VALUEKINDTABLE_H

// One row per kind of ZEPValue (plus the string-literal row), with everything a
// value of that kind converts to and the text it marshals to. Shared by the value,
// dictionary and marshalling tests so that every path sees the same expectations.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <ostream>
#include <string>
#include <vector>

class QObject;

// Never dereferenced: values neither own nor watch what they point to.
inline QObject* fakeObject()
{
    return reinterpret_cast<QObject*>(quintptr(0x1234abcd));
}

inline void* fakePointer()
{
    return reinterpret_cast<void*>(quintptr(0x5678));
}

// The dictionary that the eDictionary row holds: {"x": eLong 1}, text "x=d1".
inline ZEPDictionary* makeNestedForKindTable()
{
    ZEPDictionary* nested = new ZEPDictionary();
    nested->set(QStringLiteral("x"), qint32(1));
    return nested;
}

struct ValueKindRow
{
    const char* name;
    eValueType type;
    // Through the ZEPValue constructor of the kind.
    ZEPValue (*make)(ZEPDictionary* nested);
    // Through the ZEPDictionary::set overload of the kind.
    void (*store)(ZEPDictionary& into, const QString& key, ZEPDictionary* nested);
    bool toBool;
    qint32 toLong;
    double toDouble;
    const char* toString; // nullptr: a null string
    QStringList toList;
    const char* marshalled;
    eValueType readsBackAs;
    // A value that reads back equals the original (eDictionary: a new dictionary
    // with the same text).
    bool readsBackEqual;
};

inline std::ostream& operator<<(std::ostream& out, const ValueKindRow& row)
{
    return out << row.name;
}

inline const std::vector<ValueKindRow>& valueKindRows()
{
    static const std::vector<ValueKindRow> rows = {
        {"eNull", eNull, [](ZEPDictionary*) { return ZEPValue(); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, ZEPValue()); }, false, 0, 0.0, nullptr,
         QStringList(), "a", eNull, true},
        {"eEmpty", eEmpty,
         [](ZEPDictionary*) {
             ZEPValue v;
             v.set();
             return v;
         },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k); }, false, 0, 0.0, nullptr, QStringList(),
         "b", eEmpty, true},
        {"eBool", eBool, [](ZEPDictionary*) { return ZEPValue(true); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, true); }, true, 1, 1.0, "true",
         QStringList{"true"}, "ctrue", eBool, true},
        {"eLong", eLong, [](ZEPDictionary*) { return ZEPValue(qint32(-7)); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, qint32(-7)); }, true, -7, -7.0, "-7",
         QStringList{"-7"}, "d-7", eLong, true},
        {"eDouble", eDouble, [](ZEPDictionary*) { return ZEPValue(0.5); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, 0.5); }, true, 0, 0.5, "0.5",
         QStringList{"0.5"}, "e0!2e5", eDouble, true},
        {"eObject", eObject, [](ZEPDictionary*) { return ZEPValue(fakeObject()); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, fakeObject()); }, true, 0, 0.0,
         "QObject instance at         1234abcd", QStringList{"QObject instance at         1234abcd"},
         "fQObject!20instance!20at!20!20!20!20!20!20!20!20!201234abcd", eNull, false},
        {"ePointer", ePointer, [](ZEPDictionary*) { return ZEPValue(fakePointer()); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, fakePointer()); }, false, 0, 0.0, nullptr,
         QStringList(), "g", eNull, false},
        {"eString", eString, [](ZEPDictionary*) { return ZEPValue(QStringLiteral("a b")); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, QStringLiteral("a b")); }, true, 0, 0.0,
         "a b", QStringList{"a b"}, "ha!20b", eString, true},
        // A literal must pick the C-string overloads, not bool.
        {"eString_literal", eString, [](ZEPDictionary*) { return ZEPValue("text"); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) { d.set(k, "text"); }, true, 0, 0.0, "text",
         QStringList{"text"}, "htext", eString, true},
        {"eDictionary", eDictionary, [](ZEPDictionary* nested) { return ZEPValue(nested); },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary* nested) { d.set(k, nested); }, true, 0, 0.0, "x=d1",
         QStringList{"Value Table"}, "ix!3dd1", eDictionary, false},
        {"eStringList", eStringList,
         [](ZEPDictionary*) {
             return ZEPValue(QStringList{QStringLiteral("a"), QStringLiteral("b c")});
         },
         [](ZEPDictionary& d, const QString& k, ZEPDictionary*) {
             d.set(k, QStringList{QStringLiteral("a"), QStringLiteral("b c")});
         },
         true, 0, 0.0, "#2:a,b!20c", QStringList{"a", "b c"}, "j!232!3aa!2cb!2120c", eStringList, true},
    };
    return rows;
}

// Expects `value` to convert exactly as the row says, through the operators and the
// `as` accessors alike.
inline void expectConversions(const ValueKindRow& row, const ZEPValue& value, ZEPDictionary* nested)
{
    EXPECT_EQ(value.type(), row.type);
    EXPECT_EQ(value.isNull(), row.type == eNull);
    EXPECT_EQ(value.isEmpty(), row.type == eEmpty);
    EXPECT_EQ(value.asBool(), row.toBool);
    EXPECT_EQ(bool(value), row.toBool);
    EXPECT_EQ(value.asLong(), row.toLong);
    EXPECT_EQ(qint32(value), row.toLong);
    EXPECT_EQ(value.asDouble(), row.toDouble);
    EXPECT_EQ(double(value), row.toDouble);
    const QString text = value.asString();
    if (row.toString) {
        EXPECT_EQ(text, QString::fromUtf8(row.toString));
        EXPECT_FALSE(text.isNull());
    } else {
        EXPECT_TRUE(text.isNull()) << text.toStdString();
    }
    const QString converted = value;
    EXPECT_EQ(converted, text);
    EXPECT_EQ(value.asStringList(), row.toList);
    const QStringList convertedList = value;
    EXPECT_EQ(convertedList, row.toList);
    EXPECT_EQ(value.asDictionary(), row.type == eDictionary ? nested : nullptr);
    EXPECT_EQ(static_cast<ZEPDictionary*>(value), value.asDictionary());
    EXPECT_EQ(static_cast<QObject*>(value), row.type == eObject ? fakeObject() : nullptr);
    EXPECT_EQ(value.asVoidPointer(), row.type == ePointer ? fakePointer() : nullptr);
    EXPECT_EQ(static_cast<void*>(value), value.asVoidPointer());
}

#endif // ZEPBASE_TESTS_VALUEKINDTABLE_H
