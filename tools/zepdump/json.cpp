#include "zepdump_p.h"

#include "foundation/ZEPTextFormat_p.h"
#include "marshalling/ZEPStringCoding_p.h"

#include <zepbase/ZEPStrings.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLatin1String>
#include <QtCore/QMap>

#include <algorithm>
#include <cmath>
#include <vector>

// The JSON form. A value is written compactly where JSON keeps its kind: a string,
// a whole number (long), true/false, null, an array of strings (stringList), an
// object (dictionary). Every other value is a "typed object" whose members are
// "kind" (a kind name), "value" where there is one, and "raw": the value text as
// written, when the compact form would not give it back byte for byte (a bad escape,
// a double not in the form the library writes, a held list text that is not an
// encoded list).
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

bool isTypedMember(const QString& key)
{
    return key == kKind || key == kValue || key == kRaw;
}

bool namesKind(const QString& name)
{
    Kind kind;
    return kindFromName(name, &kind);
}

bool isTyped(const QJsonObject& object)
{
    const QJsonValue name = object.value(kKind);
    const QStringList keys = object.keys();
    return name.isString() && namesKind(name.toString()) && std::all_of(keys.begin(), keys.end(), isTypedMember);
}

bool isTyped(const JsonValue& object)
{
    const JsonValue* name = object.member(kKind);
    return name && name->type == JsonValue::Type::String && namesKind(name->string)
        && std::all_of(object.children.begin(), object.children.end(),
                       [](const JsonMember& m) { return isTypedMember(m.key); });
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

bool isWhole32(double d)
{
    return std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0;
}

bool holdsZero(const QString& text)
{
    return text.contains(QChar(0));
}

// Where an entry is: the keys from the outermost object in, each level a link to the
// one around it. The text of a place is only made for a problem.
struct Place
{
    const Place* outer;
    const QString& key;
};

QString placeText(const Place& place)
{
    const QString key = quoted(place.key);
    return place.outer ? placeText(*place.outer) + L(" > ") + key : key;
}

// Past this many characters of dictionary text, and past kAmplification times the
// JSON text, writing stops: each level of nesting adds two characters to every escape
// below it, so a small, deep JSON text could otherwise make a text of gigabytes.
const qsizetype kAmplificationThreshold = qsizetype(8) << 20;
const qsizetype kAmplification = 100;

// Writes dictionary texts. A nested dictionary is not written as a text of its own
// and then encoded (and encoded again at every level above it, which would take
// time in proportion to the depth times the text): every piece goes straight into
// the outermost text, encoded as often as its depth asks.
class Writer
{
public:
    Writer(qsizetype inputSize, QStringList* problems)
        : m_budget(qMax(kAmplificationThreshold, kAmplification * inputSize))
        , m_problems(problems)
    {
    }

    bool overBudget() const { return m_overBudget; }
    // Appends the items of `object` at `depth` levels of nesting to `out`.
    void dictionary(const JsonValue& object, const Place* where, int depth, QString* out);
    // The value text of `value` at its own level.
    Written value(const JsonValue& value, const Place& where);

private:
    bool append(const QString& text, int depth, QString* out);
    Written fail(const Place& where, const QString& what);
    Written typedValue(const JsonValue& object, const Place& where);
    Written nestedText(const JsonValue& object, const Place& where);
    Written longValue(const JsonValue& value, const Place& where);
    Written stringValue(const QString& text, const Place& where);
    Written stringList(const JsonValue& value, const Place& where);

    const qsizetype m_budget;
    qsizetype m_written = 0;
    bool m_overBudget = false;
    QStringList* m_problems;
    zepcoding::RepeatedEncoding m_encoding;
};

// Appends `text` as it reads `depth` levels down: encoded `depth` times. False, with
// nothing appended, past the budget.
bool Writer::append(const QString& text, int depth, QString* out)
{
    if (depth > 0)
        m_encoding.encode(text);
    const qsizetype size = depth == 0 ? text.size() : m_encoding.size(depth);
    if (m_overBudget || size > m_budget - m_written) {
        m_overBudget = true;
        return false;
    }
    m_written += size;
    if (depth == 0)
        out->append(text);
    else
        m_encoding.appendTo(*out, depth);
    return true;
}

Written Writer::fail(const Place& where, const QString& what)
{
    m_problems->append(placeText(where) + L(": ") + what);
    return kFailed;
}

Written Writer::stringValue(const QString& text, const Place& where)
{
    if (holdsZero(text))
        return fail(where, L("a string holding U+0000 does not read back (the library's text ends there)"));
    return written(ZEPValue(text).marshal());
}

Written Writer::stringList(const JsonValue& value, const Place& where)
{
    QStringList items;
    for (const JsonMember& item : value.children) {
        if (item.value.type != JsonValue::Type::String)
            return fail(where, L("a list holds only strings"));
        if (holdsZero(item.value.string))
            return fail(where, L("a list item holding U+0000 does not read back (the library's text ends there)"));
        items.append(item.value.string);
    }
    return written(ZEPValue(items).marshal());
}

Written Writer::longValue(const JsonValue& value, const Place& where)
{
    if (value.type != JsonValue::Type::Number || !isWhole32(value.number))
        return fail(where, L("a long is a whole number from -2147483648 to 2147483647"));
    return written(ZEPValue(qint32(value.number)).marshal());
}

// The object to write as a nested dictionary for `value`: a plain object, or the
// value of a typed dictionary without "raw"; nullptr for every other value.
const JsonValue* nestedDictionary(const JsonValue& value)
{
    if (value.type != JsonValue::Type::Object)
        return nullptr;
    if (!isTyped(value))
        return &value;
    const JsonValue* inner = value.member(kValue);
    if (value.member(kKind)->string != kindName(Kind::Dictionary) || value.member(kRaw) || !inner
        || inner->type != JsonValue::Type::Object)
        return nullptr;
    return inner;
}

// The value text of a nested dictionary at its own level: "i" and its items, encoded once.
Written Writer::nestedText(const JsonValue& object, const Place& where)
{
    QString text(QLatin1Char(zepformat::kTagDictionary));
    dictionary(object, &where, 1, &text);
    return overBudget() ? kFailed : written(text);
}

Written Writer::typedValue(const JsonValue& object, const Place& where)
{
    Kind kind = Kind::Null;
    kindFromName(object.member(kKind)->string, &kind);
    if (const JsonValue* raw = object.member(kRaw)) {
        // "raw" is written as it stands, so it must keep the item a single key=value item.
        if (raw->type != JsonValue::Type::String || raw->string.contains(QLatin1Char(','))
            || stringSplit(L("k=") + raw->string, QStringLiteral("=")).size() != 2)
            return fail(where, L("\"raw\" is not the text of one value"));
        if (holdsZero(raw->string))
            return fail(where, L("a \"raw\" text holding U+0000 does not read back"));
        return written(raw->string);
    }
    static const JsonValue absent;
    const JsonValue* member = object.member(kValue);
    const JsonValue& value = member ? *member : absent;
    switch (kind) {
    case Kind::Null:
        return written(ZEPValue().marshal());
    case Kind::Empty: {
        ZEPValue empty;
        empty.set();
        return written(empty.marshal());
    }
    case Kind::Bool:
        if (value.type != JsonValue::Type::Bool)
            return fail(where, L("a bool value is true or false"));
        return written(ZEPValue(value.boolean).marshal());
    case Kind::Long:
        return longValue(value, where);
    case Kind::Double: {
        bool ok = value.type == JsonValue::Type::Number;
        const double d = ok ? value.number : value.string.toDouble(&ok);
        if (!ok)
            return fail(where, L("a double value is a number, or \"inf\", \"-inf\" or \"nan\""));
        if (value.type == JsonValue::Type::Number && std::isinf(d))
            return fail(where, L("a number beyond the range of a double"));
        return written(ZEPValue(d).marshal());
    }
    case Kind::String:
        if (value.type != JsonValue::Type::String)
            return fail(where, L("a string value is a JSON string"));
        return stringValue(value.string, where);
    case Kind::StringList:
        if (value.type != JsonValue::Type::Array)
            return fail(where, L("a stringList value is an array of strings"));
        return stringList(value, where);
    case Kind::Dictionary: {
        if (value.type != JsonValue::Type::Object)
            return fail(where, L("a dictionary value is an object"));
        return nestedText(value, where);
    }
    case Kind::Object:
    case Kind::Pointer:
        if (holdsZero(value.string))
            return fail(where, L("a string holding U+0000 does not read back (the library's text ends there)"));
        return written(QLatin1Char(kind == Kind::Object ? zepformat::kTagObject : zepformat::kTagPointer)
                       + marshalString(value.string));
    case Kind::Unknown:
        break;
    }
    return fail(where, L("an unreadable value needs its \"raw\" text"));
}

Written Writer::value(const JsonValue& value, const Place& where)
{
    switch (value.type) {
    case JsonValue::Type::Null:
        return written(ZEPValue().marshal());
    case JsonValue::Type::Bool:
        return written(ZEPValue(value.boolean).marshal());
    case JsonValue::Type::Number:
        // A number written as a whole number is a long when it fits in 32 bits; every
        // other number is a double (--json writes doubles as typed objects all the
        // same, so that 2.0 stays a double whatever the JSON tool in between does).
        if (value.integer && isWhole32(value.number))
            return longValue(value, where);
        if (std::isinf(value.number))
            return fail(where, L("a number beyond the range of a double"));
        return written(ZEPValue(value.number).marshal());
    case JsonValue::Type::String:
        return stringValue(value.string, where);
    case JsonValue::Type::Array:
        return stringList(value, where);
    case JsonValue::Type::Object:
        if (isTyped(value))
            return typedValue(value, where);
        return nestedText(value, where);
    case JsonValue::Type::Absent:
        break;
    }
    return fail(where, L("no value"));
}

// Whether the library, reading `key` (which holds a ".") back after the member of its
// first step, would store it by path in a nested dictionary: when each step but the
// last names a member of `object` (and then of that member's dictionary) holding a
// dictionary.
bool reachesNested(const JsonValue& object, const QString& key)
{
    const JsonValue* current = &object;
    const QStringList steps = key.split(QLatin1Char('.'));
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const auto found = std::lower_bound(current->children.begin(), current->children.end(), steps.at(i),
                                            [](const JsonMember& m, const QString& k) { return m.key < k; });
        if (found == current->children.end() || found->key != steps.at(i))
            return false;
        current = nestedDictionary(found->value);
        if (!current)
            return false;
    }
    return true;
}

void Writer::dictionary(const JsonValue& object, const Place* where, int depth, QString* out)
{
    // The members are in key order already, as the library writes a dictionary; a dotted
    // key whose path reaches into a member's dictionary goes before that member, as
    // there, so that it reads back as the key it is.
    const std::vector<JsonMember>& members = object.children;
    std::vector<char> writtenAhead(members.size());
    bool first = true;
    const auto writeMember = [&](const JsonMember& member) {
        const Place place = {where, member.key};
        if (member.key.contains(QLatin1Char(',')) || member.key.contains(QLatin1Char('='))) {
            fail(place, L("a key holding \",\" or \"=\" does not read back"));
            return true;
        }
        if (holdsZero(member.key)) {
            fail(place, L("a key holding U+0000 does not read back"));
            return true;
        }
        const JsonValue* inner = nestedDictionary(member.value);
        const Written text = inner ? written(QStringLiteral("i")) : value(member.value, place);
        if (!text.ok)
            return true;
        const QString separator = first ? QString() : QStringLiteral(",");
        if (!append(separator + member.key + QLatin1Char('=') + text.text, depth, out))
            return false;
        if (inner)
            dictionary(*inner, &place, depth + 1, out);
        first = false;
        return !overBudget();
    };
    for (size_t i = 0; i < members.size(); ++i) {
        if (writtenAhead[i])
            continue;
        const QString& key = members[i].key;
        if (nestedDictionary(members[i].value) && !key.contains(QLatin1Char('.'))) {
            for (size_t j = i + 1; j < members.size() && members[j].key.startsWith(key); ++j) {
                const QChar after = members[j].key.at(key.size());
                if (after > QLatin1Char('.'))
                    break;
                if (after == QLatin1Char('.') && reachesNested(object, members[j].key)) {
                    writtenAhead[j] = 1;
                    if (!writeMember(members[j]))
                        return;
                }
            }
        }
        if (!writeMember(members[i]))
            return;
    }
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

// What --from-json makes of the JSON form of a value other than a dictionary:
// written as JSON text by Qt, read and written back. (A dictionary's entry knows
// whether its items give its text back: Entry::reproducible.)
Written writtenBack(const QJsonValue& value)
{
    QJsonObject holder;
    holder.insert(kValue, value);
    JsonValue read;
    QString problem;
    if (!readJson(QJsonDocument(holder).toJson(QJsonDocument::Compact), &read, &problem))
        return kFailed;
    QStringList ignored;
    const QString key = kValue;
    return Writer(0, &ignored).value(*read.member(kValue), Place{nullptr, key});
}

QJsonValue entryJson(const Entry& e)
{
    const QJsonValue value = compact(e);
    // Inside an entry that carries its text as "raw", --from-json writes that text and
    // looks at nothing within.
    if (e.insideRaw)
        return value;
    if (e.kind == Kind::Dictionary) {
        if (e.reproducible)
            return value;
    } else {
        const Written back = writtenBack(value);
        if (back.ok && back.text == e.written)
            return value;
    }
    QJsonObject object = value.isObject() && isTyped(value.toObject()) ? value.toObject() : typed(e.kind, value);
    object.insert(kRaw, e.written);
    return object;
}

} // namespace

QJsonObject toJson(const QVector<Entry>& entries)
{
    // A later item with the same key replaces the earlier one, as in the library. The
    // entries go in in key order, each at the end of the object: inserted in text order
    // they would each move what sorts after them.
    std::vector<int> order(std::size_t(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        order[std::size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&entries](int a, int b) { return entries[a].key < entries[b].key; });
    QJsonObject object;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Entry& e = entries[order[i]];
        if (i + 1 < order.size() && entries[order[i + 1]].key == e.key)
            continue;
        object.insert(e.key, entryJson(e));
    }
    return object;
}

bool fromJson(const JsonValue& object, qsizetype inputSize, QString* text, QStringList* problems)
{
    Writer writer(inputSize, problems);
    text->clear();
    writer.dictionary(object, nullptr, 0, text);
    if (!writer.overBudget())
        return true;
    text->clear();
    *problems = QStringList{L("the dictionary text would be more than ") + QString::number(kAmplification)
                            + L(" times as long as the JSON text and longer than ")
                            + QString::number(kAmplificationThreshold >> 20)
                            + L(" Mi characters (each level of nesting lengthens the escapes below it); not written")};
    return false;
}

} // namespace zepdump
