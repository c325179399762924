// Conversion of values and dictionaries to and from QVariant, QVariantMap and
// QJsonObject. The mapping is written down in ZEPValue.h and ZEPDictionary.h; JSON
// goes through the QVariantMap form and Qt's own JSON conversion of it, so that the
// two mappings cannot drift apart.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include "ZEPNestedWalk_p.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QVariant>

#include <deque>
#include <utility>
#include <vector>

namespace {

// True when the text form carries `text` unchanged: it stops at U+0000, and a lone
// surrogate has no UTF-8 form. With `isKey`, also no "." (a key path separator), ","
// or "=" (the item separators, written unencoded in keys).
bool textCarried(const QString& text, bool isKey)
{
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = chars[i].unicode();
        if (unit == 0)
            return false;
        if (isKey && (unit == u'.' || unit == u',' || unit == u'='))
            return false;
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == size || !QChar::isLowSurrogate(chars[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            return false;
        }
    }
    return true;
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

// Fills `top` from `map` and the maps nested in it, with a stack of its own instead of
// recursion; `depth` is the level of `top`. False when anything was refused.
bool fillFromMap(ZEPDictionary& top, const QVariantMap& map, int depth)
{
    struct Frame
    {
        QVariantMap map;
        QVariantMap::const_iterator at;
        ZEPDictionary* target;
        int depth;
    };
    // A deque: pushing never moves the frames below, whose iterators stay in use.
    std::deque<Frame> open;
    open.push_back(Frame{map, {}, &top, depth});
    open.back().at = open.back().map.cbegin();
    bool carried = true;
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.at == frame.map.cend()) {
            open.pop_back();
            continue;
        }
        const QString& key = frame.at.key();
        const QVariant& variant = frame.at.value();
        ++frame.at;
        if (!textCarried(key, true)) {
            carried = false;
            continue;
        }
        if (!isMap(variant)) {
            ZEPValue value;
            if (scalarFromVariant(variant, value))
                frame.target->set(key, value);
            else
                carried = false;
            continue;
        }
        if (frame.depth >= zepnested::kMaxNesting) {
            carried = false;
            continue;
        }
        ZEPDictionary* nested = new ZEPDictionary;
        frame.target->set(key, nested);
        nested->release();
        const int nestedDepth = frame.depth + 1;
        open.push_back(Frame{mapOf(variant), {}, nested, nestedDepth});
        open.back().at = open.back().map.cbegin();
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

// Builds the QVariantMap of a walk: one map per open dictionary, each handed to the
// map below it, under its key, when its dictionary closes. Keys arrive in ascending
// order, so every insertion is at the end.
class VariantMapBuilder
{
public:
    void open(const QString* key) { m_open.push_back(OpenMap{QVariantMap(), key}); }
    void value(const QString& key, const ZEPValue& value) { append(key, scalarToVariant(value)); }
    void cut(const QString& key, zepnested::Cut why)
    {
        if (why == zepnested::Cut::Cycle) {
            append(key, QVariant(QVariantMap()));
        } else {
            append(key, QVariant());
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
            append(*done.key, QVariant(done.map));
    }

    QVariantMap take()
    {
        if (m_tooDeep)
            ZEPBase::logError(
                QStringLiteral("dictionary nested deeper than %1 levels not converted").arg(zepnested::kMaxNesting));
        return std::move(m_result);
    }

private:
    struct OpenMap
    {
        QVariantMap map;
        const QString* key;
    };

    void append(const QString& key, const QVariant& value)
    {
        QVariantMap& map = m_open.back().map;
        map.insert(map.cend(), key, value);
    }

    std::vector<OpenMap> m_open;
    QVariantMap m_result;
    bool m_tooDeep = false;
};

QVariantMap variantMapOf(const ZEPDictionary& dictionary)
{
    VariantMapBuilder builder;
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
        return QVariant(variantMapOf(*m_payload.dict));
    return scalarToVariant(*this);
}

ZEPValue ZEPValue::fromVariant(const QVariant& variant, bool* ok)
{
    ZEPValue value;
    if (isMap(variant)) {
        ZEPDictionary* dictionary = new ZEPDictionary;
        report(ok, fillFromMap(*dictionary, mapOf(variant), 1));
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
    return variantMapOf(*this);
}

ZEPRef<ZEPDictionary> ZEPDictionary::fromVariantMap(const QVariantMap& map, bool* ok)
{
    ZEPRef<ZEPDictionary> dictionary = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);
    report(ok, fillFromMap(*dictionary, map, 1));
    return dictionary;
}

QJsonObject ZEPDictionary::toJsonObject() const
{
    return QJsonObject::fromVariantMap(toVariantMap());
}

ZEPRef<ZEPDictionary> ZEPDictionary::fromJsonObject(const QJsonObject& object, bool* ok)
{
    return fromVariantMap(object.toVariantMap(), ok);
}
