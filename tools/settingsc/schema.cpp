/*
 * Reads the JSON text of a settings schema, checks it and fills the Schema that the generator
 * works from. It runs in stages: the text is parsed, the top-level keys are checked, each entry is
 * read by itself, and then the entries are compared for clashing paths and member names. Most
 * mistakes don't stop the reading: they are gathered with the entry they belong to, and sorted and
 * handed over at the end. Parse errors, a root that is no object and a missing or empty entry list
 * do end it early. Success means that no problem was found, so a Schema from a failed read may be
 * only partly filled.
 */
#include "settingsc_p.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>
#include <QtCore/QJsonValue>
#include <QtCore/QLatin1String>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QVariant>

#include <algorithm>
#include <iterator>
#include <limits>

namespace settingsc {

namespace {

// Keeps the pointer without copying the text, so it suits string literals and other text that
// outlives the result.
QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

// Quotes or control characters within the text are not escaped; a JSON value from the schema goes
// through shown() instead, which writes it with JSON's escapes.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Whether the settings file can hold the text: no U+0000, no lone surrogate.
bool carriable(const QString& text)
{
    // Walks the UTF-16 units. U+1F600, for example, is D83D DE00: the high unit finds its low unit
    // next, and the loop steps over both.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0)
            return false;
        // The bounds test comes before at(i + 1), so a high surrogate at the very end falls to the
        // next branch and is refused as a lone one, as is a low surrogate with no high one before
        // it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// A JSON value as it is written, for messages.
QString shown(const QJsonValue& value)
{
    // QJsonDocument takes only an array or an object at its top, so the value is wrapped in an
    // array and the two brackets are cut off again: [5] gives 5, and ["x"] gives "x" with its
    // quotes.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The order must be that of the enum Type, since readEntry turns an index into this table straight
// into a Type: "double" is at index 3, and so is Type::Double. A new type goes in at the same
// place in both.
const char* const kTypeNames[] = {"bool", "int", "int64", "double", "string", "stringlist", "datetime", "enum"};

// C++ keywords and alternative tokens, and Qt's keyword macros: none of them can name
// a member.
const char* const kKeywords[]
    = {"alignas",  "alignof",  "and",           "and_eq",       "asm",       "auto",
       "bitand",   "bitor",    "bool",          "break",        "case",      "catch",
       "char",     "char8_t",  "char16_t",      "char32_t",     "class",     "compl",
       "concept",  "const",    "consteval",     "constexpr",    "constinit", "const_cast",
       "continue", "co_await", "co_return",     "co_yield",     "decltype",  "default",
       "delete",   "do",       "double",        "dynamic_cast", "else",      "emit",
       "enum",     "explicit", "export",        "extern",       "false",     "float",
       "for",      "foreach",  "forever",       "friend",       "goto",      "if",
       "inline",   "int",      "long",          "mutable",      "namespace", "new",
       "noexcept", "not",      "not_eq",        "nullptr",      "operator",  "or",
       "or_eq",    "private",  "protected",     "public",       "register",  "reinterpret_cast",
       "requires", "return",   "short",         "signals",      "signed",    "sizeof",
       "slots",    "static",   "static_assert", "static_cast",  "struct",    "switch",
       "template", "this",     "thread_local",  "throw",        "true",      "try",
       "typedef",  "typeid",   "typename",      "union",        "unsigned",  "using",
       "virtual",  "void",     "volatile",      "wchar_t",      "while",     "xor",
       "xor_eq"};

// The members a generated class has from its bases, and of its own beside the
// entries: an entry's members must not hide or clash with them.
const char* const kQObjectMembers[] = {"bindableObjectName",
                                       "blockSignals",
                                       "childEvent",
                                       "children",
                                       "connect",
                                       "connectNotify",
                                       "customEvent",
                                       "deleteLater",
                                       "destroyed",
                                       "disconnect",
                                       "disconnectNotify",
                                       "dumpObjectInfo",
                                       "dumpObjectTree",
                                       "dynamicPropertyNames",
                                       "event",
                                       "eventFilter",
                                       "findChild",
                                       "findChildren",
                                       "inherits",
                                       "installEventFilter",
                                       "isQuickItemType",
                                       "isSignalConnected",
                                       "isWidgetType",
                                       "isWindowType",
                                       "killTimer",
                                       "metaObject",
                                       "moveToThread",
                                       "objectName",
                                       "objectNameChanged",
                                       "parent",
                                       "property",
                                       "qt_metacall",
                                       "qt_metacast",
                                       "receivers",
                                       "removeEventFilter",
                                       "sender",
                                       "senderSignalIndex",
                                       "setObjectName",
                                       "setParent",
                                       "setProperty",
                                       "signalsBlocked",
                                       "startTimer",
                                       "staticMetaObject",
                                       "staticQtMetaObject",
                                       "thread",
                                       "timerEvent",
                                       "tr",
                                       "trUtf8"};
const char* const kSettingsMembers[] = {
    "autoSync",   "changed", "contains",    "defaults", "dictionary",  "errorString", "fileName", "hasPendingChanges",
    "isWatching", "remove",  "setAutoSync", "setValue", "setWatching", "status",      "sync",     "value"};
const char* const kOwnMembers[] = {"emitChanged", "registerQmlSingleton", "setAsContextProperty"};

// Takes the array by reference so that its size is deduced; a plain pointer would not compile
// here. The search is linear and case-sensitive.
template <size_t Size>
bool listed(const char* const (&names)[Size], const QString& name)
{
    for (const char* listedName : names) {
        if (name == QLatin1String(listedName))
            return true;
    }
    return false;
}

// The class whose member `name` is, of those a generated class `className` has
// without its entries; null for none.
const char* baseOf(const QString& name, const QString& className)
{
    // The tables are tried in turn and the first that holds the name gives the text for the
    // message. The path "object.name", for example, makes the member objectName, which is
    // QObject's, and an entry named "status" meets ZEPSettings' own.
    if (listed(kQObjectMembers, name))
        return "QObject";
    if (listed(kSettingsMembers, name))
        return "ZEPSettings";
    // The class name counts as taken as well, because C++ reads a member function with the name of
    // its class as a constructor.
    if (listed(kOwnMembers, name) || name == className)
        return "the generated class";
    return nullptr;
}

// Tests the form first, then refuses what has the form but still can't serve: names with two
// underscores in a row, which C++ reserves, and the words in kKeywords.
bool isIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch() && !name.contains(L("__")) && !listed(kKeywords, name);
}

QString capitalized(const QString& word)
{
    // An empty word is returned as it is, since at(0) needs a character to be there. A first
    // character without an upper case, such as a digit, stays unchanged.
    return word.isEmpty() ? word : word.at(0).toUpper() + word.mid(1);
}

// The lowerCamelCase name of a path: its steps, and the words of each step between
// "_" and "-", joined with each word after the first capitalized.
QString nameOfPath(const QString& path)
{
    // For example, "editor.font_size-max" splits into editor, font, size and max, and gives
    // editorFontSizeMax. Only the first letter of a word changes, so "URL.base" gives uRLBase.
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    QString name;
    for (const QString& word : path.split(separators)) {
        // Separators side by side or at either end leave empty words. A path of nothing but
        // separators, such as "_", therefore gives an empty name, which readEntry reports.
        if (word.isEmpty())
            continue;
        if (name.isEmpty())
            name = word.at(0).toLower() + word.mid(1);
        else
            name += capitalized(word);
    }
    return name;
}

// The members that the generator makes for an entry.
QStringList membersOf(const Entry& entry)
{
    // An entry named fontSize gives fontSize, setFontSize, fontSizeDefault, isFontSizeDefault,
    // resetFontSize and fontSizeChanged, and an enum entry fontSizeValues too. checkNames compares
    // exactly these, so the list must stay in step with what the generator writes.
    const QString name = capitalized(entry.name);
    QStringList members{
        entry.name,        L("set") + name,          entry.name + L("Default"), L("is") + name + L("Default"),
        L("reset") + name, entry.name + L("Changed")};
    if (entry.type == Type::Enum)
        members.append(entry.name + L("Values"));
    return members;
}

// The line and column of a byte offset into the UTF-8 text, both counted from 1; the
// column in characters.
QString lineAndColumn(const QByteArray& json, int offset)
{
    const QByteArray before = json.left(offset);
    const int line = before.count('\n') + 1;
    // On the first line lastIndexOf gives -1, and adding 1 makes mid() start at 0, so no special
    // case is needed. Decoding the UTF-8 first keeps a letter of several bytes from counting more
    // than once.
    const int column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
    return L("line ") + QString::number(line) + L(", column ") + QString::number(column);
}

// A number of the JSON text as a whole number, when it is one: Qt reads numbers
// without a fraction (and with a zero fraction) exactly, as 64-bit integers.
bool wholeNumber(const QJsonValue& value, qint64* number)
{
    // type() says Double for whole numbers too, so it is the variant's type that tells them apart:
    // 3 gives a LongLong, 3.5 a double. `number` is left alone when the result is false.
    const QVariant variant = value.toVariant();
    if (value.type() != QJsonValue::Double || variant.userType() != QMetaType::LongLong)
        return false;
    *number = variant.toLongLong();
    return true;
}

// Holds the state of one read: the problems found so far and the entry that new ones are charged
// to. m_entry has to be set before each stage that may call problem(), or the message is sorted
// under the wrong entry.
class Reader
{
public:
    explicit Reader(QStringList* problems)
        : m_problems(problems)
    {
    }

    // A problem of the entry m_entry (-1: of the schema as a whole).
    void problem(const QString& where, const QString& what)
    {
        // An empty `where` leaves out the prefix, as for problems of the schema as a whole, whose
        // texts already name the key.
        m_found.push_back({m_entry, where.isEmpty() ? what : where + L(": ") + what});
    }

    // Must reach report() on every way out, since the caller sees nothing of m_found otherwise. A
    // non-empty `className` replaces the schema's "class".
    bool read(const QByteArray& json, const QString& className, Schema* schema);
    // The problems found, those of the schema as a whole first, then entry by entry.
    void report()
    {
        // The sort is needed because checkNames runs after all entries are read: a name clash of
        // entry 0 is found later than a wrong type in entry 2, yet belongs before it. Being
        // stable, it keeps the problems of one entry in the order they were found.
        std::stable_sort(m_found.begin(), m_found.end(),
                         [](const Problem& a, const Problem& b) { return a.entry < b.entry; });
        for (const Problem& found : m_found)
            m_problems->append(found.text);
    }

private:
    void readEntry(const QJsonObject& object, const QString& where, Entry* entry);
    // Reads "default", "min" or "max" of a number entry into `integer` or `real`;
    // false, with the problem told, when the value is not of the entry's type.
    bool readNumber(const QJsonValue& value, const QString& key, const QString& where, const Entry& entry,
                    qint64* integer, double* real);
    void readDefault(const QJsonValue& value, const QString& where, Entry* entry);
    void checkRange(const QString& where, const Entry& entry);
    // `places` and `indices` say where each entry is in the text.
    void checkNames(const Schema& schema, const std::vector<QString>& places, const std::vector<int>& indices);

    struct Problem
    {
        // The index in the JSON array, not in Schema::entries; -1 sorts before every entry.
        int entry;
        QString text;
    };
    // Not owned. report() appends to it and doesn't clear it, so lines already there stay.
    QStringList* m_problems;
    std::vector<Problem> m_found;
    int m_entry = -1;
};

bool Reader::read(const QByteArray& json, const QString& className, Schema* schema)
{
    m_entry = -1;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Text that doesn't parse has no structure to check, so the syntax error is the only problem
    // told.
    if (error.error != QJsonParseError::NoError) {
        problem(lineAndColumn(json, error.offset), error.errorString());
        report();
        return false;
    }
    if (!document.isObject()) {
        problem(QString(), QStringLiteral("the schema must be a JSON object"));
        report();
        return false;
    }
    const QJsonObject root = document.object();
    // An unknown key is an error and not skipped, so a misspelled key such as "entrys" is named in
    // the messages.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() != L("class") && it.key() != L("file") && it.key() != L("description") && it.key() != L("entries"))
            problem(QString(), L("unknown key ") + quoted(it.key()));
    }

    const QJsonValue givenClass = root.value(L("class"));
    // When the caller gives a name, the schema's own "class" isn't looked at, not even for its
    // type. The given name still has to pass the identifier check below.
    if (!className.isEmpty()) {
        schema->className = className;
    } else if (givenClass.isUndefined()) {
        problem(QString(), QStringLiteral("\"class\" is missing: the name of the generated class"));
    } else if (!givenClass.isString()) {
        problem(QString(), L("\"class\" must be a string, not ") + shown(givenClass));
    } else {
        schema->className = givenClass.toString();
        // Reported here because the check below skips an empty name; it does so to avoid a second
        // message when "class" is missing or not a string.
        if (schema->className.isEmpty())
            problem(QString(), QStringLiteral("\"class\" must be a C++ identifier, not \"\""));
    }
    // ZEPSettings has the form of an identifier and needs a test of its own: it already names the
    // class whose members baseOf guards.
    if (!schema->className.isEmpty() && (!isIdentifier(schema->className) || schema->className == L("ZEPSettings")))
        problem(QString(), L("\"class\" must be a C++ identifier, not ") + quoted(schema->className));

    const QJsonValue file = root.value(L("file"));
    // toString() gives an empty text for a value that is missing or not a string, so the tests
    // below can use schema->file in either case.
    schema->file = file.toString();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // The name has to stay below the configuration folder whichever system's rules apply, so both
    // slashes and a drive letter are refused at the start. The split makes ".." count only as a
    // whole step: "a/../b" is refused, "a..b" is not.
    if (file.isUndefined()) {
        problem(QString(),
                QStringLiteral("\"file\" is missing: the settings file's name under the configuration folder"));
    } else if (!file.isString() || schema->file.isEmpty() || schema->file.startsWith(QLatin1Char('/'))
               || schema->file.startsWith(QLatin1Char('\\')) || drive.match(schema->file).hasMatch()
               || schema->file.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(L(".."))
               || !carriable(schema->file)) {
        problem(QString(), L("\"file\" must be a relative file name without \"..\", not ") + shown(file));
    }

    const QJsonValue description = root.value(L("description"));
    if (!description.isUndefined() && !description.isString())
        problem(QString(), L("\"description\" must be a string, not ") + shown(description));
    schema->description = description.toString();

    const QJsonValue entries = root.value(L("entries"));
    // A missing "entries" is no array either, so it ends here too. Without entries there is
    // nothing left to check.
    if (!entries.isArray() || entries.toArray().isEmpty()) {
        problem(QString(), QStringLiteral("\"entries\" must be an array of at least one entry"));
        report();
        return false;
    }
    const QJsonArray list = entries.toArray();
    // `places` and `indices` run parallel to schema->entries. They are needed because an element
    // that is no object is skipped: in [5, {...}] the object becomes schema->entries[0], while its
    // index in the text is 1.
    std::vector<QString> places;
    std::vector<int> indices;
    for (int i = 0; i < list.size(); ++i) {
        m_entry = i;
        QString where = L("entries[") + QString::number(i) + QLatin1Char(']');
        if (!list.at(i).isObject()) {
            problem(where, L("an entry must be an object, not ") + shown(list.at(i)));
            continue;
        }
        const QJsonObject object = list.at(i).toObject();
        // Adds the path as written, even a malformed one, so that the entry is easy to find:
        // entries[2] (editor.font).
        if (object.value(L("path")).isString())
            where += L(" (") + object.value(L("path")).toString() + QLatin1Char(')');
        Entry entry;
        readEntry(object, where, &entry);
        // The entry is kept even when it has problems, so that its path and name still take part
        // in checkNames and further clashes are told in the same run.
        schema->entries.push_back(entry);
        places.push_back(where);
        indices.push_back(i);
    }
    // Has to wait until every entry is in, since a clash may be with a later one.
    checkNames(*schema, places, indices);
    report();
    // Any problem at all, an unknown key included, makes the read fail.
    return m_found.empty();
}

void Reader::readEntry(const QJsonObject& object, const QString& where, Entry* entry)
{
    static const char* const known[]
        = {"path", "name", "type", "default", "min", "max", "values", "description", "translatable"};
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool isKnown = false;
        for (const char* key : known)
            isKnown = isKnown || it.key() == QLatin1String(key);
        if (!isKnown)
            problem(where, L("unknown key ") + quoted(it.key()));
    }

    static const QRegularExpression pathPattern(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$"));
    const QJsonValue path = object.value(L("path"));
    entry->path = path.toString();
    if (path.isUndefined())
        problem(where, QStringLiteral("\"path\" is missing"));
    else if (!path.isString() || !pathPattern.match(entry->path).hasMatch())
        problem(where,
                L("\"path\" must be steps of letters, digits, \"_\" and \"-\" joined by \".\", not ") + shown(path));

    const QJsonValue name = object.value(L("name"));
    static const QRegularExpression namePattern(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    // A given name is used as it is, without passing through nameOfPath. If it is malformed, the
    // path is not tried in its place.
    if (!name.isUndefined()) {
        entry->name = name.toString();
        if (!name.isString() || !namePattern.match(entry->name).hasMatch())
            problem(where, L("\"name\" must be letters and digits, the first a lower-case letter, not ") + shown(name));
    } else if (pathPattern.match(entry->path).hasMatch()) {
        // Reached only with a well-formed path. Otherwise the name stays empty, and checkNames
        // passes over it, so a bad path doesn't bring a second complaint about the name.
        entry->name = nameOfPath(entry->path);
        // A well-formed path may still give no usable name: "3d.view" gives 3dView, which starts
        // with a digit, and "-" gives an empty one.
        if (!namePattern.match(entry->name).hasMatch())
            problem(where,
                    L("the path gives no name that starts with a letter (") + quoted(entry->name)
                        + L("); give the entry a \"name\""));
    }

    const QJsonValue type = object.value(L("type"));
    bool typeKnown = false;
    for (int i = 0; i < int(std::size(kTypeNames)); ++i) {
        // A value that is not a string reads as empty text here and matches no type name, so it
        // ends in the "must be one of" message.
        if (type.toString() == QLatin1String(kTypeNames[i])) {
            entry->type = Type(i);
            typeKnown = true;
        }
    }
    if (!typeKnown) {
        QStringList names;
        for (const char* typeName : kTypeNames)
            names.append(QLatin1String(typeName));
        if (type.isUndefined())
            problem(where, L("\"type\" is missing: one of ") + names.join(L(", ")));
        else
            problem(where, L("\"type\" must be one of ") + names.join(L(", ")) + L(", not ") + shown(type));
        // What the remaining keys may hold depends on the type, so checking them against the
        // preset Type::Bool would only bring misleading messages.
        return;
    }

    const QJsonValue description = object.value(L("description"));
    if (!description.isUndefined() && !description.isString())
        problem(where, L("\"description\" must be a string, not ") + shown(description));
    entry->description = description.toString();

    const QJsonValue translatable = object.value(L("translatable"));
    if (!translatable.isUndefined()) {
        if (entry->type != Type::String)
            problem(where, QStringLiteral("\"translatable\" applies to string entries only"));
        else if (!translatable.isBool())
            problem(where, L("\"translatable\" must be true or false, not ") + shown(translatable));
        entry->translatable = translatable.toBool();
    }

    const QJsonValue values = object.value(L("values"));
    if (entry->type != Type::Enum) {
        if (!values.isUndefined())
            problem(where, QStringLiteral("\"values\" applies to enum entries only"));
    } else if (values.isUndefined()) {
        problem(where, QStringLiteral("\"values\" is missing: the names an enum entry takes"));
    } else {
        // For a value that is no array, toArray() is empty and the loop does nothing; the flag set
        // here still leads to the message.
        bool wellFormed = values.isArray() && !values.toArray().isEmpty();
        for (const QJsonValue& value : values.toArray()) {
            if (!value.isString() || value.toString().isEmpty() || !carriable(value.toString())) {
                wellFormed = false;
            } else if (entry->values.contains(value.toString())) {
                // A repeated name is told once for each repeat and left out of the list, while the
                // other names are kept.
                problem(where, L("\"values\" holds ") + shown(value) + L(" twice"));
            } else {
                entry->values.append(value.toString());
            }
        }
        if (!wellFormed) {
            problem(where,
                    L("\"values\" must be an array of names (non-empty strings without U+0000 or a lone "
                      "surrogate), not ")
                        + shown(values));
            // With the list empty, readDefault doesn't test the default against names that were
            // only half read.
            entry->values.clear();
        }
    }

    const bool isNumber = entry->type == Type::Int || entry->type == Type::Int64 || entry->type == Type::Double;
    // The bounds are read before the default, because readDefault ends in checkRange, which needs
    // them.
    for (const char* key : {"min", "max"}) {
        const QJsonValue bound = object.value(QLatin1String(key));
        if (bound.isUndefined())
            continue;
        // The second letter tells the two keys apart: "min" has an i there, "max" an a.
        const bool isMinimum = key[1] == 'i';
        if (!isNumber) {
            problem(where, quoted(QLatin1String(key)) + L(" applies to int, int64 and double entries only"));
        } else if (readNumber(bound, QLatin1String(key), where, *entry,
                              isMinimum ? &entry->integerMinimum : &entry->integerMaximum,
                              isMinimum ? &entry->doubleMinimum : &entry->doubleMaximum)) {
            (isMinimum ? entry->hasMinimum : entry->hasMaximum) = true;
        }
    }
    // Called even when the key is missing, since that is where the default for an absent value is
    // chosen.
    readDefault(object.value(L("default")), where, entry);
}

bool Reader::readNumber(const QJsonValue& value, const QString& key, const QString& where, const Entry& entry,
                        qint64* integer, double* real)
{
    // A whole number is taken too: 3 is read as 3.0.
    if (entry.type == Type::Double) {
        if (value.type() == QJsonValue::Double) {
            *real = value.toDouble();
            return true;
        }
        problem(where, quoted(key) + L(" must be a number, not ") + shown(value));
        return false;
    }
    const bool isInt = entry.type == Type::Int;
    // wholeNumber writes `integer` before the 32-bit test, so a number that is too large may be
    // left there with false returned. Callers go by the result: a bound then stays unset, and a
    // default is not range-checked. 2147483648, for example, is refused for an int and taken for
    // an int64.
    if (wholeNumber(value, integer)
        && (!isInt
            || (*integer >= std::numeric_limits<qint32>::min() && *integer <= std::numeric_limits<qint32>::max())))
        return true;
    problem(where,
            quoted(key)
                + (isInt ? L(" must be a whole number from -2147483648 to 2147483647, not ")
                         : L(" must be a whole number from -9223372036854775808 to 9223372036854775807, not "))
                + shown(value));
    return false;
}

void Reader::readDefault(const QJsonValue& value, const QString& where, Entry* entry)
{
    // An explicit null counts as given. It is therefore refused for every type but datetime, where
    // it means no date.
    const bool given = !value.isUndefined();
    const QString wrong = L("\"default\" must be ");
    switch (entry->type) {
    case Type::Bool:
        if (given && !value.isBool())
            problem(where, wrong + L("true or false, not ") + shown(value));
        entry->boolDefault = value.toBool();
        break;
    case Type::Int:
    case Type::Int64:
    case Type::Double:
        // A default left out stays 0 and is still held to the range: with "min" 1 and no
        // "default", the message is that the default 0 is below "min" 1. Such an entry has to
        // state its default.
        if (given
            && !readNumber(value, QStringLiteral("default"), where, *entry, &entry->integerDefault,
                           &entry->doubleDefault))
            return;
        checkRange(where, *entry);
        break;
    case Type::String:
        if (given && (!value.isString() || !carriable(value.toString())))
            problem(where, wrong + L("a string without U+0000 or a lone surrogate, not ") + shown(value));
        entry->textDefault = value.toString();
        break;
    case Type::StringList: {
        bool wellFormed = !given || value.isArray();
        for (const QJsonValue& item : value.toArray()) {
            wellFormed = wellFormed && item.isString() && carriable(item.toString());
            entry->listDefault.append(item.toString());
        }
        if (!wellFormed)
            problem(where, wrong + L("an array of strings without U+0000 or a lone surrogate, not ") + shown(value));
        break;
    }
    case Type::DateTime:
        // The text is kept as written, not in a normalized form. Both null and a missing default
        // give an empty text, which stands for no date, but an empty string in the schema is
        // refused, as it doesn't parse as a date.
        entry->textDefault = value.toString();
        if (given && !value.isNull()
            && (!value.isString() || !QDateTime::fromString(entry->textDefault, Qt::ISODateWithMs).isValid()))
            problem(where,
                    wrong + L("a date and time in ISO 8601 form (\"2024-05-01T12:00:00Z\") or null, not ")
                        + shown(value));
        break;
    case Type::Enum:
        if (!given) {
            // An enum without a default takes its first name, so the order of "values" matters.
            // value(0) gives an empty string when the list is empty, where at(0) would not be
            // allowed.
            entry->textDefault = entry->values.value(0);
        } else if (!value.isString() || (!entry->values.isEmpty() && !entry->values.contains(value.toString()))) {
            problem(where, wrong + L("one of \"values\", not ") + shown(value));
        } else {
            entry->textDefault = value.toString();
        }
        break;
    }
}

void Reader::checkRange(const QString& where, const Entry& entry)
{
    const bool isDouble = entry.type == Type::Double;
    // Both helpers take the integer and the double of a value and use the one that fits the type.
    // The shortest form prints 0.1 as 0.1, without digits that the schema doesn't have.
    auto text = [isDouble](qint64 integer, double real) {
        return isDouble ? QString::number(real, 'g', QLocale::FloatingPointShortest) : QString::number(integer);
    };
    // Integers are compared as integers, since large ones lose digits as doubles: 9007199254740993
    // and 9007199254740992 would come out equal.
    auto below = [isDouble](qint64 a, double ra, qint64 b, double rb) { return isDouble ? ra < rb : a < b; };
    if (entry.hasMinimum && entry.hasMaximum
        && below(entry.integerMaximum, entry.doubleMaximum, entry.integerMinimum, entry.doubleMinimum)) {
        problem(where,
                L("\"min\" ") + text(entry.integerMinimum, entry.doubleMinimum) + L(" is above \"max\" ")
                    + text(entry.integerMaximum, entry.doubleMaximum));
        // With the range upside down every default is outside at least one end, so a message about
        // it would add nothing.
        return;
    }
    const QString value = text(entry.integerDefault, entry.doubleDefault);
    // Both ends belong to the range: a default equal to "min" or "max" passes.
    if (entry.hasMinimum && below(entry.integerDefault, entry.doubleDefault, entry.integerMinimum, entry.doubleMinimum))
        problem(where,
                L("the default ") + value + L(" is below \"min\" ") + text(entry.integerMinimum, entry.doubleMinimum));
    if (entry.hasMaximum && below(entry.integerMaximum, entry.doubleMaximum, entry.integerDefault, entry.doubleDefault))
        problem(where,
                L("the default ") + value + L(" is above \"max\" ") + text(entry.integerMaximum, entry.doubleMaximum));
}

// Paths that clash (the same, or one under another, which would be a value and a
// dictionary at once) and members that clash, with each other or with the bases'.
void Reader::checkNames(const Schema& schema, const std::vector<QString>& places, const std::vector<int>& indices)
{
    // Both hashes lead to an index in schema.entries, which also fits `places`; only m_entry needs
    // the index in the text.
    QHash<QString, size_t> paths;
    QHash<QString, size_t> members;
    // All paths are gathered before any is tested for lying under another, because the entry above
    // may come later in the schema: "editor.font" first, then "editor". For a repeated path the
    // first entry stays in the hash, and each later one is reported against it.
    for (size_t i = 0; i < schema.entries.size(); ++i) {
        const Entry& entry = schema.entries[i];
        m_entry = indices[i];
        if (paths.contains(entry.path))
            problem(places[i], L("the path is also that of ") + places[paths.value(entry.path)]);
        else if (!entry.path.isEmpty())
            paths.insert(entry.path, i);
    }
    for (size_t i = 0; i < schema.entries.size(); ++i) {
        const Entry& entry = schema.entries[i];
        m_entry = indices[i];
        // Tries each shorter path in turn: for "a.b.c" first "a", then "a.b". The whole path is
        // not among them, so an entry is not found to lie under itself.
        for (qsizetype dot = entry.path.indexOf(QLatin1Char('.')); dot >= 0;
             dot = entry.path.indexOf(QLatin1Char('.'), dot + 1)) {
            const auto above = paths.constFind(entry.path.left(dot));
            if (above != paths.constEnd())
                problem(places[i], L("the path lies under ") + places[above.value()] + L(", which holds a value"));
        }
        // A path given twice has its problem told already.
        if (entry.name.isEmpty() || paths.value(entry.path) != i)
            continue;
        // One clash for each entry: the rest of its members clash the same way.
        const QStringList made = membersOf(entry);
        QString clash;
        // The paths "font" and "font-default" don't clash as paths, for example, but the first
        // makes the member fontDefault, which is also the name of the second. The second is
        // reported, being the later one.
        for (const QString& member : made) {
            if (listed(kKeywords, member))
                clash = L("the name ") + quoted(member) + L(" is a C++ keyword");
            else if (const char* base = baseOf(member, schema.className))
                clash = L("the member ") + quoted(member) + L(" is one of ") + QLatin1String(base) + L("'s own");
            else if (members.contains(member))
                clash = L("the member ") + quoted(member) + L(" is also made for ") + places[members.value(member)];
            if (!clash.isEmpty())
                break;
        }
        if (!clash.isEmpty()) {
            problem(places[i], clash + L("; give the entry a \"name\""));
            // The members of a clashing entry are not recorded, so later entries are not reported
            // as clashing with an entry that needs another name anyway.
            continue;
        }
        // Done only after all of the entry's members have passed, so the tests above compare it
        // with earlier entries and not with itself.
        for (const QString& member : made)
            members.insert(member, i);
    }
}

} // namespace

// `schema` should be a fresh one: entries are added to those it holds, and checkNames expects one
// place for each of them. The Reader lives for this call only, so no problems carry over to the
// next.
bool readSchema(const QByteArray& json, const QString& className, Schema* schema, QStringList* problems)
{
    return Reader(problems).read(json, className, schema);
}

} // namespace settingsc
