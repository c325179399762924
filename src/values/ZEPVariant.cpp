// Conversion of values and dictionaries to and from QVariant, QVariantMap and
// QJsonObject. The mapping is written down in ZEPValue.h and ZEPDictionary.h. JSON is
// built straight from the dictionary, as Qt's QJsonObject::fromVariantMap() would
// build it from the QVariantMap form, without making that form first; it is read
// straight into the dictionary as well, each JSON value taken as the QVariant that Qt's
// QJsonObject::toVariantMap() would make of it is taken.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include "ZEPDateTime_p.h"
#include "ZEPDictionary_p.h"
#include "ZEPNestedWalk_p.h"
#include "foundation/ZEPTextFormat_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QMetaType>
#include <QtCore/QVariant>

#include <cmath>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// True when the text form carries `text` unchanged (see zepformat::carriesText). With
// `isKey`, also no "." (a key path separator) nor a separator of the items.
bool textCarried(const QString& text, bool isKey)
{
    return zepformat::carriesText(text, isKey) && !(isKey && ZEPDictionaryPrivate::isPath(text));
}

bool pointsToQObject(int type)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QMetaType(type).flags().testFlag(QMetaType::PointerToQObject);
#else
    return QMetaType::typeFlags(type).testFlag(QMetaType::PointerToQObject);
#endif
}

// The value for a variant that is not a map; false when the variant is refused.
bool scalarFromVariant(const QVariant& variant, ZEPValue& out)
{
    const int type = variant.userType();
    switch (type) {
    case QMetaType::UnknownType:
        out.clear();
        return true;
    case QMetaType::Nullptr:
        out.set();
        return true;
    case QMetaType::Bool:
        out.set(variant.toBool());
        return true;
    case QMetaType::Int:
        out.set(qint32(variant.toInt()));
        return true;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        out.set(variant.toLongLong());
        return true;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        out.set(variant.toULongLong());
        return true;
    case QMetaType::Float:
    case QMetaType::Double:
        out.set(variant.toDouble());
        return true;
    case QMetaType::VoidStar:
        out.set(variant.value<void*>());
        return true;
    case QMetaType::QString: {
        const QString text = variant.toString();
        if (!textCarried(text, false))
            return false;
        out.set(text);
        return true;
    }
    case QMetaType::QDateTime: {
        const QString text = zepdatetime::textOf(variant.toDateTime());
        if (text.isNull())
            return false;
        out.set(text);
        return true;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // A QVariantList counts as a string list only when every item is a QString.
        QStringList items;
        if (type == QMetaType::QStringList) {
            items = variant.toStringList();
        } else {
            const QVariantList list = variant.toList();
            items.reserve(list.size());
            for (const QVariant& item : list) {
                if (item.userType() != QMetaType::QString)
                    return false;
                items.append(item.toString());
            }
        }
        for (const QString& item : std::as_const(items)) {
            if (!textCarried(item, false))
                return false;
        }
        out.set(items);
        return true;
    }
    default:
        break;
    }
    if (type == QMetaType::QObjectStar || pointsToQObject(type)) {
        // The pointer as stored: qvariant_cast would ask the object for its class, and
        // an eObject's object may be gone. moc puts the QObject base first, so a pointer
        // to a derived class is the object's address too (Qt reads it the same way).
        out.set(*static_cast<QObject* const*>(variant.constData()));
        return true;
    }
    return false;
}

bool isMap(const QVariant& variant)
{
    const int type = variant.userType();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}

// A map, or a hash read as a map (a dictionary keeps its own order anyway).
QVariantMap mapOf(const QVariant& variant)
{
    if (variant.userType() == QMetaType::QVariantMap)
        return variant.toMap();
    const QVariantHash hash = variant.toHash();
    QVariantMap map;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The value for a JSON value that is not an object, as scalarFromVariant() takes what
// QJsonValue::toVariant() makes of it; false when it is refused. `Json` is a QJsonValue
// or what a Qt 6 iterator lends, a reference into the container: read in place, without
// the QJsonValue that would share the container for each value.
template <class Json>
bool scalarFromJson(const Json& json, ZEPValue& out)
{
    switch (json.type()) {
    case QJsonValue::Null:
        out.set();
        return true;
    case QJsonValue::Bool:
        out.set(json.toBool());
        return true;
    case QJsonValue::String: {
        const QString text = json.toString();
        if (!textCarried(text, false))
            return false;
        out.set(text);
        return true;
    }
    case QJsonValue::Array: {
        // A string list only when every item is a string.
        const QJsonArray array = json.toArray();
        QStringList items;
        items.reserve(array.size());
        for (const auto item : array) {
            if (!item.isString())
                return false;
            items.append(item.toString());
            if (!textCarried(items.constLast(), false))
                return false;
        }
        out.set(items);
        return true;
    }
    default:
        // A number, which Qt gives as a double or a whole number.
        return scalarFromVariant(json.toVariant(), out);
    }
}

// The two forms a dictionary is filled from: their maps, how a value that is a map is
// told and taken, and the value for one that is not.
struct FromVariant
{
    using Map = QVariantMap;
    using Value = QVariant;
    static bool isNested(const Value& value) { return isMap(value); }
    static Map nested(const Value& value) { return mapOf(value); }
    static bool scalar(const Value& value, ZEPValue& out) { return scalarFromVariant(value, out); }
};

struct FromJson
{
    using Map = QJsonObject;
    using Value = std::decay_t<decltype(*std::declval<Map::const_iterator>())>;
    static bool isNested(const Value& value) { return value.isObject(); }
    static Map nested(const Value& value) { return value.toObject(); }
    static bool scalar(const Value& value, ZEPValue& out) { return scalarFromJson(value, out); }
};

// Fills `top` from `map` and the maps nested in it, with a stack of its own instead of
// recursion; `depth` is the level of `top`. False when anything was refused. The maps
// hold each key once, in key order, and the keys taken hold no ".": each entry is
// stored as set() would store it, at the end of the entries, and each dictionary gets
// its index once it is full.
template <class Form>
bool fill(ZEPDictionary& top, const typename Form::Map& map, int depth)
{
    struct Frame
    {
        typename Form::Map map;
        typename Form::Map::const_iterator at;
        ZEPDictionary* target;
        int depth;
        ZEPDictionaryPrivate::Pending pending;
    };
    // A deque: pushing never moves the frames below, whose iterators stay in use.
    std::deque<Frame> open;
    const auto enter = [&open](const typename Form::Map& entered, ZEPDictionary* target, int level) {
        open.push_back(Frame{entered, {}, target, level, {}});
        Frame& frame = open.back();
        frame.at = frame.map.constBegin();
        frame.pending.reserve(frame.map.size());
    };
    enter(map, &top, depth);
    bool carried = true;
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.at == frame.map.constEnd()) {
            ZEPDictionaryPrivate::indexRead(*frame.target, &frame.pending);
            open.pop_back();
            continue;
        }
        // Borrowed from the map where it lends them (QVariantMap), made where it does not.
        const auto& key = frame.at.key();
        const auto& value = frame.at.value();
        ++frame.at;
        if (!textCarried(key, true)) {
            carried = false;
            continue;
        }
        if (!Form::isNested(value)) {
            // Made in place; a refused value takes its entry back out.
            if (!Form::scalar(value, ZEPDictionaryPrivate::entryToRead(*frame.target, key, &frame.pending))) {
                ZEPDictionaryPrivate::removeOwn(*frame.target, key);
                frame.pending.drop();
                carried = false;
            }
            continue;
        }
        if (frame.depth >= zepformat::kMaxNesting) {
            carried = false;
            continue;
        }
        ZEPDictionary* nested = new ZEPDictionary;
        ZEPDictionaryPrivate::entryToRead(*frame.target, key, &frame.pending).set(nested);
        nested->release();
        enter(Form::nested(value), nested, frame.depth + 1);
    }
    return carried;
}

QVariant scalarToVariant(const ZEPValue& value)
{
    switch (value.type()) {
    case eNull:
        break;
    case eEmpty:
        return QVariant::fromValue(nullptr);
    case eBool:
        return QVariant(value.asBool());
    case eLong:
        return QVariant(int(value.asLong()));
    case eDouble:
        return QVariant(value.asDouble());
    case eObject:
        return QVariant::fromValue(static_cast<QObject*>(value));
    case ePointer:
        return QVariant::fromValue(value.asVoidPointer());
    case eString:
        return QVariant(value.asString());
    case eStringList:
        return QVariant(value.asStringList());
    case eDictionary:
        // Entered by the walk, never converted here.
        break;
    }
    return QVariant();
}

// JSON has no pointers and no numbers that are not finite: those become null, as
// Qt's QJsonValue::fromVariant makes them.
QJsonValue scalarToJson(const ZEPValue& value)
{
    switch (value.type()) {
    case eBool:
        return QJsonValue(value.asBool());
    case eLong:
        return QJsonValue(int(value.asLong()));
    case eDouble:
        if (std::isfinite(value.asDouble()))
            return QJsonValue(value.asDouble());
        break;
    case eString:
        return QJsonValue(value.asString());
    case eStringList:
        return QJsonValue(QJsonArray::fromStringList(value.asStringList()));
    case eNull:
    case eEmpty:
    case eObject:
    case ePointer:
    case eDictionary:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// The two forms a walk is built into: the map type, its values, and what a cut entry
// becomes (a cycle an empty map, as marshal() writes it empty; past the depth bound
// null, which reads back as nothing).
struct VariantForm
{
    using Map = QVariantMap;
    using Value = QVariant;
    static Value scalar(const ZEPValue& value) { return scalarToVariant(value); }
    static Value nested(const Map& map) { return QVariant(map); }
    static Value tooDeep() { return QVariant(); }
    // Keys arrive in ascending order: every insertion is at the end.
    static void append(Map& map, const QString& key, const Value& value) { map.insert(map.cend(), key, value); }
};

struct JsonForm
{
    using Map = QJsonObject;
    using Value = QJsonValue;
    static Value scalar(const ZEPValue& value) { return scalarToJson(value); }
    static Value nested(const Map& map) { return QJsonValue(map); }
    static Value tooDeep() { return QJsonValue(QJsonValue::Null); }
    static void append(Map& map, const QString& key, const Value& value) { map.insert(key, value); }
};

// Builds the map of a walk: one map per open dictionary, each handed to the map below
// it, under its key, when its dictionary closes.
template <class Form>
class TreeBuilder
{
public:
    void open(const QString* key) { m_open.push_back(OpenMap{typename Form::Map(), key}); }
    void value(const QString& key, const ZEPValue& value) { append(key, Form::scalar(value)); }
    void cut(const QString& key, zepnested::Cut why)
    {
        if (why == zepnested::Cut::Cycle) {
            append(key, Form::nested(typename Form::Map()));
        } else {
            append(key, Form::tooDeep());
            m_tooDeep = true;
        }
    }
    void close()
    {
        OpenMap done = std::move(m_open.back());
        m_open.pop_back();
        if (m_open.empty())
            m_result = std::move(done.map);
        else
            append(*done.key, Form::nested(done.map));
    }

    typename Form::Map take()
    {
        if (m_tooDeep)
            ZEPBase::logError(
                QStringLiteral("dictionary nested deeper than %1 levels not converted").arg(zepformat::kMaxNesting));
        return std::move(m_result);
    }

private:
    struct OpenMap
    {
        typename Form::Map map;
        const QString* key;
    };

    void append(const QString& key, const typename Form::Value& value) { Form::append(m_open.back().map, key, value); }

    std::vector<OpenMap> m_open;
    typename Form::Map m_result;
    bool m_tooDeep = false;
};

template <class Form>
typename Form::Map build(const ZEPDictionary& dictionary)
{
    TreeBuilder<Form> builder;
    zepnested::walk(dictionary, builder);
    return builder.take();
}

void report(bool* ok, bool carried)
{
    if (ok)
        *ok = carried;
}

} // namespace

QVariant ZEPValue::toVariant() const
{
    if (m_type == eDictionary)
        return QVariant(build<VariantForm>(*m_payload.dict));
    return scalarToVariant(*this);
}

ZEPValue ZEPValue::fromVariant(const QVariant& variant, bool* ok)
{
    ZEPValue value;
    if (isMap(variant)) {
        ZEPDictionary* dictionary = new ZEPDictionary;
        report(ok, fill<FromVariant>(*dictionary, mapOf(variant), 1));
        value.set(dictionary);
        dictionary->release();
        return value;
    }
    const bool carried = scalarFromVariant(variant, value);
    if (!carried)
        value.clear();
    report(ok, carried);
    return value;
}

QVariantMap ZEPDictionary::toVariantMap() const
{
    return build<VariantForm>(*this);
}

ZEPRef<ZEPDictionary> ZEPDictionary::fromVariantMap(const QVariantMap& map, bool* ok)
{
    ZEPRef<ZEPDictionary> dictionary = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    report(ok, fill<FromVariant>(*dictionary, map, 1));
    return dictionary;
}

QJsonObject ZEPDictionary::toJsonObject() const
{
    return build<JsonForm>(*this);
}

ZEPRef<ZEPDictionary> ZEPDictionary::fromJsonObject(const QJsonObject& object, bool* ok)
{
    ZEPRef<ZEPDictionary> dictionary = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    report(ok, fill<FromJson>(*dictionary, object, 1));
    return dictionary;
}
