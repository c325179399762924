#include "zepdump_p.h"

#include <zepbase/ZEPStrings.h>

#include <QtCore/QJsonArray>
#include <QtCore/QLatin1String>
#include <QtCore/QMap>

#include <algorithm>
#include <cmath>

// The JSON form. A value is written compactly where JSON keeps its kind: a string,
// a whole number (long), true/false, null, an array of strings (stringList), an
// object (dictionary). Every other value is a "typed object" whose members are
// "kind" (a kind name), "value" where there is one, and "raw": the value text as
// written, when the compact form would not give it back byte for byte (a bad escape,
// a double not in its 6-digit form, a held list text that is not an encoded list).
// An object counts as typed when "kind" names a kind and it has no other members
// than those three; a dictionary that would look like one is wrapped as
// {"kind": "dictionary", "value": {...}}.

namespace zepdump {

namespace {

QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

const QLatin1String kKind("kind");
const QLatin1String kValue("value");
const QLatin1String kRaw("raw");

bool isTyped(const QJsonObject& object)
{
    Kind kind;
    const QJsonValue name = object.value(kKind);
    if (!name.isString() || !kindFromName(name.toString(), &kind))
        return false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != kKind && it.key() != kValue && it.key() != kRaw)
            return false;
    }
    return true;
}

QJsonObject typed(Kind kind, const QJsonValue& value = QJsonValue(QJsonValue::Undefined))
{
    QJsonObject object;
    object.insert(kKind, kindName(kind));
    if (!value.isUndefined() && !value.isNull())
        object.insert(kValue, value);
    return object;
}

struct Written
{
    bool ok;
    QString text;
};

const Written kFailed = {false, QString()};

Written written(const QString& text)
{
    return {true, text};
}

Written fail(const QString& where, const QString& what, QStringList* problems)
{
    problems->append(where + L(": ") + what);
    return kFailed;
}

bool isWhole32(double d)
{
    return std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0;
}

QString writeDictionary(const QJsonObject& object, const QString& where, QStringList* problems);

Written writeStringList(const QJsonValue& value, const QString& where, QStringList* problems)
{
    QStringList items;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& item : array) {
        if (!item.isString())
            return fail(where, L("a list holds only strings"), problems);
        items.append(item.toString());
    }
    return written(ZEPValue(items).marshal());
}

Written writeLong(const QJsonValue& value, const QString& where, QStringList* problems)
{
    if (!value.isDouble() || !isWhole32(value.toDouble()))
        return fail(where, L("a long is a whole number from -2147483648 to 2147483647"), problems);
    return written(ZEPValue(qint32(value.toDouble())).marshal());
}

Written writeTyped(const QJsonObject& object, const QString& where, QStringList* problems)
{
    Kind kind = Kind::Null;
    kindFromName(object.value(kKind).toString(), &kind);
    if (object.contains(kRaw)) {
        const QJsonValue raw = object.value(kRaw);
        // "raw" is written as it stands, so it must keep the item a single key=value item.
        if (!raw.isString() || raw.toString().contains(QLatin1Char(','))
            || stringSplit(L("k=") + raw.toString(), QStringLiteral("=")).size() != 2)
            return fail(where, L("\"raw\" is not the text of one value"), problems);
        return written(raw.toString());
    }
    const QJsonValue value = object.value(kValue);
    switch (kind) {
    case Kind::Null:
        return written(ZEPValue().marshal());
    case Kind::Empty: {
        ZEPValue empty;
        empty.set();
        return written(empty.marshal());
    }
    case Kind::Bool:
        if (!value.isBool())
            return fail(where, L("a bool value is true or false"), problems);
        return written(ZEPValue(value.toBool()).marshal());
    case Kind::Long:
        return writeLong(value, where, problems);
    case Kind::Double: {
        bool ok = value.isDouble();
        const double d = ok ? value.toDouble() : value.toString().toDouble(&ok);
        if (!ok)
            return fail(where, L("a double value is a number, or \"inf\", \"-inf\" or \"nan\""), problems);
        return written(ZEPValue(d).marshal());
    }
    case Kind::String:
        if (!value.isString())
            return fail(where, L("a string value is a JSON string"), problems);
        return written(ZEPValue(value.toString()).marshal());
    case Kind::StringList:
        if (!value.isArray())
            return fail(where, L("a stringList value is an array of strings"), problems);
        return writeStringList(value, where, problems);
    case Kind::Dictionary:
        if (!value.isObject())
            return fail(where, L("a dictionary value is an object"), problems);
        return written(QLatin1Char('i') + marshalString(writeDictionary(value.toObject(), where, problems)));
    case Kind::Object:
        return written(QLatin1Char('f') + marshalString(value.toString()));
    case Kind::Pointer:
        return written(QLatin1Char('g') + marshalString(value.toString()));
    case Kind::Unknown:
        break;
    }
    return fail(where, L("an unreadable value needs its \"raw\" text"), problems);
}

Written writeValue(const QJsonValue& value, const QString& where, QStringList* problems)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return written(ZEPValue().marshal());
    case QJsonValue::Bool:
        return written(ZEPValue(value.toBool()).marshal());
    case QJsonValue::Double:
        // A whole number is a long; other numbers are taken as doubles, although
        // --json always writes doubles as typed objects so that 2.0 stays a double.
        if (std::floor(value.toDouble()) == value.toDouble())
            return writeLong(value, where, problems);
        return written(ZEPValue(value.toDouble()).marshal());
    case QJsonValue::String:
        return written(ZEPValue(value.toString()).marshal());
    case QJsonValue::Array:
        return writeStringList(value, where, problems);
    case QJsonValue::Object:
        if (isTyped(value.toObject()))
            return writeTyped(value.toObject(), where, problems);
        return written(QLatin1Char('i') + marshalString(writeDictionary(value.toObject(), where, problems)));
    case QJsonValue::Undefined:
        break;
    }
    return fail(where, L("no value"), problems);
}

QString writeDictionary(const QJsonObject& object, const QString& where, QStringList* problems)
{
    // Key order as the library writes a dictionary: by UTF-16 code units.
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end());
    QStringList items;
    for (const QString& key : keys) {
        const QString path = where.isEmpty() ? quoted(key) : where + L(" > ") + quoted(key);
        if (key.contains(QLatin1Char(',')) || key.contains(QLatin1Char('='))) {
            problems->append(path + L(": a key holding \",\" or \"=\" does not read back"));
            continue;
        }
        const Written value = writeValue(object.value(key), path, problems);
        if (value.ok)
            items.append(key + QLatin1Char('=') + value.text);
    }
    return stringJoin(items, QStringLiteral(","));
}

QJsonValue compact(const Entry& e)
{
    switch (e.kind) {
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::Bool:
        return e.value.asBool();
    case Kind::Long:
        return e.value.asLong();
    case Kind::Double: {
        const double d = e.value.asDouble();
        return typed(Kind::Double, std::isfinite(d) ? QJsonValue(d) : QJsonValue(QString::number(d, 'g', 6)));
    }
    case Kind::String:
        return e.value.asString();
    case Kind::StringList:
        return QJsonArray::fromStringList(e.items);
    case Kind::Dictionary: {
        const QJsonObject object = toJson(e.children);
        if (isTyped(object))
            return typed(Kind::Dictionary, object);
        return object;
    }
    case Kind::Object:
    case Kind::Pointer:
        return typed(e.kind, e.text.isEmpty() ? QJsonValue() : QJsonValue(e.text));
    case Kind::Empty:
    case Kind::Unknown:
        break;
    }
    return typed(e.kind);
}

// What writeValue makes of the JSON form of `e`. For a dictionary that is worked out
// from the children's texts instead of by writing the whole subtree again at every
// level: each child's JSON form gives back exactly its `written` (entryJson sees to
// that, with "raw" where needed), so only this level's items need joining.
Written writtenBack(const Entry& e, const QJsonValue& value)
{
    if (e.kind != Kind::Dictionary) {
        QStringList ignored;
        return writeValue(value, QString(), &ignored);
    }
    QMap<QString, QString> items;
    for (const Entry& child : e.children)
        items.insert(child.key, child.written);
    QStringList texts;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        texts.append(it.key() + QLatin1Char('=') + it.value());
    return written(QLatin1Char('i') + marshalString(stringJoin(texts, QStringLiteral(","))));
}

QJsonValue entryJson(const Entry& e)
{
    const QJsonValue value = compact(e);
    const Written back = writtenBack(e, value);
    if (back.ok && back.text == e.written)
        return value;
    QJsonObject object = value.isObject() && isTyped(value.toObject()) ? value.toObject() : typed(e.kind, value);
    object.insert(kRaw, e.written);
    return object;
}

} // namespace

QJsonObject toJson(const QVector<Entry>& entries)
{
    QJsonObject object;
    // A later item with the same key replaces the earlier one, as in the library.
    for (const Entry& e : entries)
        object.insert(e.key, entryJson(e));
    return object;
}

QString fromJson(const QJsonObject& object, QStringList* problems)
{
    return writeDictionary(object, QString(), problems);
}

} // namespace zepdump
