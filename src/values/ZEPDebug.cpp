// qDebug() output of kinds, values and dictionaries.

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

#include "ZEPNestedWalk_p.h"

#include <QtCore/QDebug>

#include <iterator>
#include <vector>

namespace {

// Uses the kind's number as an index, so the table must stay in the numeric order of eValueType. A
// number outside it gives null, which operator<< turns into text such as "eValueType(42)".
const char* kindName(eValueType type)
{
    static const char* const names[] = {"eNull",   "eEmpty",   "eBool",   "eLong",       "eDouble",
                                        "eObject", "ePointer", "eString", "eDictionary", "eStringList"};
    const int index = int(type);
    return index >= 0 && index < int(std::size(names)) ? names[index] : nullptr;
}

// ZEPValue(<kind>[, <content>]) for a value that holds no dictionary; `debug` is nospace.
void writeScalar(QDebug& debug, const ZEPValue& value)
{
    debug << "ZEPValue(" << value.type();
    switch (value.type()) {
    case eNull:
    case eEmpty:
        break;
    case eBool:
        debug << ", " << value.asBool();
        break;
    case eLong:
        debug << ", " << value.asLong();
        break;
    case eDouble:
        debug << ", " << value.asDouble();
        break;
    // The cast to const void* selects QDebug's plain pointer output; its QObject* overload would
    // read the object's class and name.
    case eObject:
        // The object is neither owned nor watched, so it may be gone: only its address.
        debug << ", " << static_cast<const void*>(static_cast<QObject*>(value));
        break;
    case ePointer:
        debug << ", " << static_cast<const void*>(value.asVoidPointer());
        break;
    case eString:
        debug << ", " << value.asString();
        break;
    case eStringList: {
        // Written out, not as QStringList: Qt 5 and Qt 6 print that differently.
        debug << ", (";
        const QStringList items = value.asStringList();
        for (qsizetype i = 0; i < items.size(); ++i)
            debug << (i ? ", " : "") << items.at(i);
        debug << ')';
        break;
    }
    // Only the kind is written here: operator<< for a value hands one with a dictionary to Printer
    // instead.
    case eDictionary:
        break;
    }
    debug << ')';
}

// Writes a walk: ZEPDictionary("key": <value>, ...), a nested dictionary as
// "key": ZEPValue(eDictionary, ZEPDictionary(...)).
class Printer
{
public:
    explicit Printer(QDebug& debug)
        : m_debug(debug)
    {
    }
    // `key` is null for the outermost dictionary. The entry is begun before the new flag is
    // pushed, because its comma depends on the flag of the dictionary that holds it.
    void open(const QString* key)
    {
        if (key) {
            beginEntry(*key);
            m_debug << "ZEPValue(" << eDictionary << ", ";
        }
        m_debug << "ZEPDictionary(";
        m_firstEntry.push_back(true);
    }
    void value(const QString& key, const ZEPValue& value)
    {
        beginEntry(key);
        writeScalar(m_debug, value);
    }
    // Pushes no flag, so a close() after it would end the holding dictionary too early.
    void cut(const QString& key, zepnested::Cut)
    {
        beginEntry(key);
        m_debug << "ZEPValue(" << eDictionary << ", ZEPDictionary(...))";
    }
    // A flag left after the pop means this dictionary was nested, so the "ZEPValue(" from open()
    // needs closing too. With "b" = 1 inside "a", the inner close writes "))" and the outer one
    // ")".
    void close()
    {
        m_firstEntry.pop_back();
        m_debug << ')';
        if (!m_firstEntry.empty())
            m_debug << ')';
    }

private:
    // Needs an open dictionary, since back() on an empty vector is undefined.
    void beginEntry(const QString& key)
    {
        if (!m_firstEntry.back())
            m_debug << ", ";
        m_firstEntry.back() = false;
        m_debug << key << ": ";
    }

    QDebug& m_debug;
    // One flag per open dictionary, innermost last, true until its first entry is begun.
    std::vector<bool> m_firstEntry;
};

} // namespace

QDebug operator<<(QDebug debug, eValueType type)
{
    // Restores the caller's spacing on return, so writeScalar() and Printer can write a kind
    // mid-line and stay in nospace mode.
    const QDebugStateSaver saver(debug);
    if (const char* name = kindName(type))
        debug.nospace() << name;
    else
        debug.nospace() << "eValueType(" << int(type) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ZEPValue& value)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    if (const ZEPDictionary* dictionary = value.asDictionary()) {
        debug << "ZEPValue(" << eDictionary << ", ";
        Printer printer(debug);
        zepnested::walk(*dictionary, printer);
        // Closes the "ZEPValue(" written above, which Printer has no flag for.
        debug << ')';
    } else {
        writeScalar(debug, value);
    }
    return debug;
}

QDebug operator<<(QDebug debug, const ZEPDictionary& dictionary)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    Printer printer(debug);
    zepnested::walk(dictionary, printer);
    return debug;
}
