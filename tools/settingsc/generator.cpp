/*
 * Turns a parsed settings schema into the text of a C++ header and source for one class derived
 * from ZEPSettings. generateHeader() and generateSource() walk the schema's entries in order and
 * append to a Writer; the helpers above them turn values into literals, types and one-line
 * comments. The two functions share no state but must agree on the names, argument types and QML
 * members they write, so both take the same schema and options. Class names, entry names and entry
 * paths go into the code as they stand, so they must already be valid there, while default texts,
 * descriptions and enum names are escaped or cleaned first.
 */
#include "settingsc_p.h"

#include <QtCore/QLatin1String>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <algorithm>
#include <limits>

// The generated code is written out here as text. It holds itself to what the
// library asks of its own code (strict Qt string settings, no warnings) so that it
// builds in any client, and it uses only the library's public API.

namespace settingsc {

namespace {

// Marks a literal as Latin-1, so that it can be joined to a QString where implicit conversion from
// const char* is switched off. The result only points at `text`, which must outlive it; the
// callers pass string literals.
QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

// Changes the first character alone: "fontSize" gives "FontSize". The empty case is tested because
// at(0) needs a character. "width" and "Width" give the same word, so two entries may not differ
// only there, or their setters would collide.
QString capitalized(const QString& word)
{
    return word.isEmpty() ? word : word.at(0).toUpper() + word.mid(1);
}

// The counterpart for the first letter of a class name: "AppSettings" gives "appSettings", the
// default name of the QML context property.
QString lowered(const QString& word)
{
    return word.isEmpty() ? word : word.at(0).toLower() + word.mid(1);
}

// The body of a C++ string literal of UTF-16 code units (u"..."): printable ASCII as
// it stands, everything else as a universal character name.
QString utf16Literal(const QString& text)
{
    QString out;
    const QVector<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        // The quote and the backslash would end or distort the literal. The question mark is
        // escaped as well, so that two in a row cannot begin a trigraph.
        if (c == '"' || c == '\\')
            out += QLatin1Char('\\') + QChar(c);
        else if (c == '?')
            out += L("\\?");
        else if (c >= 0x20 && c < 0x7f)
            out += QChar(c);
        else if (c <= 0xffff)
            out += L("\\u") + QString::number(c, 16).rightJustified(4, QLatin1Char('0'));
        else
            out += L("\\U") + QString::number(c, 16).rightJustified(8, QLatin1Char('0'));
    }
    return out;
}

// The body of a narrow literal holding the text's UTF-8 bytes, for
// QCoreApplication::translate() and lupdate.
QString utf8Literal(const QString& text)
{
    QString out;
    // Bytes outside printable ASCII become octal escapes of exactly three digits: U+00E9 is the
    // bytes C3 A9 and is written \303\251. An octal escape ends after three digits, so a digit
    // that follows in the text stays a character of its own; a hexadecimal escape would swallow
    // it.
    for (const char byte : text.toUtf8()) {
        // Plain char may be signed; byte C3 would then be negative, and its octal digits would
        // come out wrong.
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\')
            out += QLatin1Char('\\') + QLatin1Char(char(c));
        else if (c == '?')
            out += L("\\?");
        else if (c >= 0x20 && c < 0x7f)
            out += QLatin1Char(char(c));
        else
            out += QLatin1Char('\\') + QString::number(c, 8).rightJustified(3, QLatin1Char('0'));
    }
    return out;
}

QString stringLiteral(const QString& text)
{
    // The macro itself makes the literal UTF-16, so the body comes from utf16Literal() and not
    // from utf8Literal().
    return L("QStringLiteral(\"") + utf16Literal(text) + L("\")");
}

QString listLiteral(const QStringList& items)
{
    // The items "a" and "b" give QStringList{QStringLiteral("a"), QStringLiteral("b")}; an empty
    // list gives QStringList{}, which is valid as well.
    QStringList literals;
    for (const QString& item : items)
        literals.append(stringLiteral(item));
    return L("QStringList{") + literals.join(L(", ")) + QLatin1Char('}');
}

QString intLiteral(qint64 value)
{
    // C++ reads -2147483648 as a minus applied to 2147483648, which does not fit an int and so has
    // a wider type. That would break the calls of qBound() and clamp(), whose arguments must share
    // one type. The subtraction stays an int, and the parentheses keep it whole inside a larger
    // expression.
    if (value == std::numeric_limits<qint32>::min())
        return QStringLiteral("(-2147483647 - 1)");
    return QString::number(value);
}

QString int64Literal(qint64 value)
{
    // The digits 9223372036854775808 fit no signed 64-bit type, so the lowest value is likewise
    // reached by a subtraction. For the other values the macro gives the literal its 64-bit type,
    // even for a small number such as 5.
    if (value == std::numeric_limits<qint64>::min())
        return QStringLiteral("(Q_INT64_C(-9223372036854775807) - 1)");
    return L("Q_INT64_C(") + QString::number(value) + QLatin1Char(')');
}

QString doubleText(double value)
{
    // Writes the fewest digits that read back as the same double, so 0.1 stays "0.1" and the
    // generated code loses no precision.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString doubleLiteral(double value)
{
    QString text = doubleText(value);
    // 800 is formatted as "800", which would be an int in C++ and would not match the double
    // arguments beside it, so it becomes "800.0". A text with an exponent, such as "1e+300", is a
    // double already. The value must be finite, since "inf" and "nan" are not literals.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += L(".0");
    return text;
}

// A text from the schema in a // comment: one line, no control characters, and no
// backslash at the end, which would carry the comment over onto the next line.
QString commentText(const QString& text)
{
    QString out;
    // Replacing control characters one for one with blanks takes out line breaks, which would let
    // the rest of the text escape from the comment into the code.
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() == 0x7f ? QLatin1Char(' ') : c;
    out = out.trimmed();
    while (out.endsWith(QLatin1Char('\\')))
        out = out.left(out.size() - 1).trimmed();
    return out;
}

QString quotedList(const QStringList& names)
{
    // The quotes only delimit the names for a reader; quotes inside a name are not escaped, so the
    // result suits comments and not code. An empty list gives an empty text, which is why
    // summary() writes "empty" itself for a list default.
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + commentText(name) + QLatin1Char('"'));
    return quoted.join(L(", "));
}

// The type of the value in getters, signals and properties, and as a setter takes it.
QString valueType(Type type)
{
    // Enum values travel as their names, in a QString. There is no default label, so a compiler
    // can warn when a new Type is not handled here; DateTime leaves through the break so that the
    // function ends in a return.
    switch (type) {
    case Type::Bool:
        return QStringLiteral("bool");
    case Type::Int:
        return QStringLiteral("int");
    case Type::Int64:
        return QStringLiteral("qint64");
    case Type::Double:
        return QStringLiteral("double");
    case Type::String:
    case Type::Enum:
        return QStringLiteral("QString");
    case Type::StringList:
        return QStringLiteral("QStringList");
    case Type::DateTime:
        break;
    }
    return QStringLiteral("QDateTime");
}

// Numbers and bool are passed by value, which the generated setters rely on: clamp(&value, ...)
// changes the parameter in place. The other types are passed by const reference.
QString argumentType(Type type)
{
    switch (type) {
    case Type::Bool:
    case Type::Int:
    case Type::Int64:
    case Type::Double:
        return valueType(type);
    default:
        break;
    }
    return L("const ") + valueType(type) + QLatin1Char('&');
}

// An entry carries its bounds and default both as integer and as double; its type decides which
// one counts, and the other argument is ignored. Anything that is not Int or Int64 is written as a
// double, so this is for numeric entries only.
QString numberLiteral(const Entry& entry, qint64 integer, double real)
{
    switch (entry.type) {
    case Type::Int:
        return intLiteral(integer);
    case Type::Int64:
        return int64Literal(integer);
    default:
        break;
    }
    return doubleLiteral(real);
}

// The form for comments, free of C++ spelling: the lowest int reads -2147483648 here, not
// (-2147483647 - 1).
QString numberText(const Entry& entry, qint64 integer, double real)
{
    return entry.type == Type::Double ? doubleText(real) : QString::number(integer);
}

// Without a minimum this names lowest() and not min(), because min() of a double is the smallest
// positive normal number, which would cut off zero and everything negative.
QString minimumLiteral(const Entry& entry)
{
    if (entry.hasMinimum)
        return numberLiteral(entry, entry.integerMinimum, entry.doubleMinimum);
    return L("std::numeric_limits<") + valueType(entry.type) + L(">::lowest()");
}

// An open upper end of a double is infinity and not max(), so that infinity itself passes clamp()
// unchanged.
QString maximumLiteral(const Entry& entry)
{
    if (entry.hasMaximum)
        return numberLiteral(entry, entry.integerMaximum, entry.doubleMaximum);
    if (entry.type == Type::Double)
        return QStringLiteral("std::numeric_limits<double>::infinity()");
    return L("std::numeric_limits<") + valueType(entry.type) + L(">::max()");
}

// The one-line summary above an entry's members: path, type, range and default.
QString summary(const Entry& entry)
{
    // For an int entry "window.width" with range 100 to 4000 and default 800 this builds
    // "window.width: int from 100 to 4000, 800 by default." The result is written after // on one
    // line, so default strings and enum names pass through commentText().
    QString text = entry.path + L(": ");
    switch (entry.type) {
    case Type::Bool:
        text += L("bool, ") + (entry.boolDefault ? L("true") : L("false")) + L(" by default");
        break;
    case Type::Int:
    case Type::Int64:
    case Type::Double:
        text += entry.type == Type::Double ? L("double") : entry.type == Type::Int ? L("int") : L("int64");
        // With one bound only the text is "from 1" or "up to 10"; with none the type is followed
        // directly by the default.
        if (entry.hasMinimum && entry.hasMaximum)
            text += L(" from ") + numberText(entry, entry.integerMinimum, entry.doubleMinimum) + L(" to ")
                + numberText(entry, entry.integerMaximum, entry.doubleMaximum);
        else if (entry.hasMinimum)
            text += L(" from ") + numberText(entry, entry.integerMinimum, entry.doubleMinimum);
        else if (entry.hasMaximum)
            text += L(" up to ") + numberText(entry, entry.integerMaximum, entry.doubleMaximum);
        text += L(", ") + numberText(entry, entry.integerDefault, entry.doubleDefault) + L(" by default");
        break;
    case Type::String:
        text += entry.translatable ? L("translatable string, ") : L("string, ");
        text += entry.textDefault.isEmpty() ? QStringLiteral("empty")
                                            : QLatin1Char('"') + commentText(entry.textDefault) + QLatin1Char('"');
        text += L(" by default");
        break;
    case Type::StringList:
        text += L("string list, ")
            + (entry.listDefault.isEmpty() ? QStringLiteral("empty") : quotedList(entry.listDefault))
            + L(" by default");
        break;
    case Type::DateTime:
        text += L("date and time, ") + (entry.textDefault.isEmpty() ? QStringLiteral("none") : entry.textDefault)
            + L(" by default");
        break;
    case Type::Enum:
        text += L("one of ") + quotedList(entry.values) + L("; \"") + commentText(entry.textDefault)
            + L("\" by default");
        break;
    }
    return text + QLatin1Char('.');
}

// Collects the generated text by appending. Every operator returns the writer, so calls can be
// chained. The const char* overload takes plain literals, including the result of a conditional
// between two of them, and reads them as Latin-1, so they should be ASCII. The text is encoded as
// UTF-8 only in bytes().
class Writer
{
public:
    Writer& operator<<(const QString& text)
    {
        m_text += text;
        return *this;
    }
    Writer& operator<<(QLatin1String text)
    {
        m_text += text;
        return *this;
    }
    Writer& operator<<(const char* text)
    {
        m_text += QLatin1String(text);
        return *this;
    }
    QByteArray bytes() const { return m_text.toUtf8(); }

private:
    QString m_text;
};

// False for a schema without entries, so nothing that depends on an entry is written then.
template <typename Predicate>
bool anyEntry(const Schema& schema, Predicate predicate)
{
    return std::any_of(schema.entries.begin(), schema.entries.end(), predicate);
}

// Guards the includes and helpers that serve one type. A helper in an unnamed namespace that
// nothing calls would draw a compiler warning in the client's build.
bool uses(const Schema& schema, Type type)
{
    return anyEntry(schema, [type](const Entry& entry) { return entry.type == type; });
}

QString banner(const Options& options)
{
    return L("// Generated by zepbase-settingsc from ") + options.schemaName + L(": edit the schema, not this file.\n");
}

// "AppSettings" gives "APPSETTINGS_H". The #ifndef, the #define and the closing comment all call
// this, so they cannot drift apart.
QString guardOf(const Schema& schema)
{
    return schema.className.toUpper() + L("_H");
}

} // namespace

// Writes the class declaration. Whatever is declared here must be defined by generateSource() with
// the same signature: with options.qml set for only one of the two calls, the QML members would be
// declared without a definition, or defined without a declaration.
QByteArray generateHeader(const Schema& schema, const Options& options)
{
    const QString& name = schema.className;
    Writer out;
    out << banner(options) << "\n#ifndef " << guardOf(schema) << "\n#define " << guardOf(schema) << "\n\n";
    out << "#include <zepbase/ZEPSettings.h>\n\n";
    if (uses(schema, Type::DateTime))
        out << "#include <QtCore/QDateTime>\n";
    out << "#include <QtCore/QObject>\n#include <QtCore/QString>\n#include <QtCore/QStringList>\n\n";
    // A forward declaration is enough for the pointer parameter, so code that includes the header
    // does not pull in QtQml; the generated source includes the real header.
    if (options.qml)
        out << "class QQmlContext;\n\n";

    if (!schema.description.isEmpty())
        out << "// " << commentText(schema.description) << "\n//\n";
    out << "// The settings that " << options.schemaName
        << " describes, typed: a property for each entry, read\n"
           "// from and written to the file through ZEPSettings. Setters bring numbers into\n"
           "// their range and refuse names an enum does not have, logging one line; a value\n"
           "// equal to its default is not written to the file. A property's signal comes when\n"
           "// its value changes: here, in another object on the same file, or in another\n"
           "// process. One thread uses an object.\n";
    // Q_OBJECT and the properties mean that the client's build has to run moc on the generated
    // header.
    out << "class " << name << " : public ZEPSettings\n{\n    Q_OBJECT\n";
    // The accessors named in a property are the ones declared further down, all derived from the
    // entry's name: "width" gives width, setWidth, resetWidth and widthChanged. A change to the
    // naming has to be made in each loop of both generating functions.
    for (const Entry& entry : schema.entries) {
        const QString upper = capitalized(entry.name);
        out << "    Q_PROPERTY(" << valueType(entry.type) << " " << entry.name << " READ " << entry.name << " WRITE set"
            << upper << " RESET reset" << upper << " NOTIFY " << entry.name << "Changed FINAL)\n";
    }
    out << "\npublic:\n";
    out << "    // The settings in the file `path`, over the defaults of the schema.\n";
    out << "    explicit " << name << "(const QString& path, QObject* parent = nullptr);\n";
    // The file name is cleaned for the comment here, whereas the generated constructor gets it
    // escaped as a string literal.
    out << "    // The settings in \"" << commentText(schema.file) << "\" under QStandardPaths::AppConfigLocation.\n";
    out << "    explicit " << name << "(QObject* parent = nullptr);\n";

    for (const Entry& entry : schema.entries) {
        const QString upper = capitalized(entry.name);
        out << "\n    // " << summary(entry) << "\n";
        if (!entry.description.isEmpty())
            out << "    // " << commentText(entry.description) << "\n";
        out << "    " << valueType(entry.type) << " " << entry.name << "() const;\n";
        out << "    void set" << upper << "(" << argumentType(entry.type) << " value);\n";
        out << "    static " << valueType(entry.type) << " " << entry.name << "Default();\n";
        if (entry.type == Type::Enum)
            out << "    static QStringList " << entry.name << "Values();\n";
        // Q_INVOKABLE lets QML call these two; the getter and the setter are reachable there
        // through the property.
        out << "    Q_INVOKABLE bool is" << upper << "Default() const;\n";
        out << "    Q_INVOKABLE void reset" << upper << "();\n";
    }

    if (options.qml) {
        out << "\n    // Registers this object as the QML singleton `typeName` of `uri`\n"
               "    // `versionMajor`.`versionMinor`. It stays the caller's, and must live in the\n"
               "    // engine's thread and outlive the engines that use it.\n";
        // The default arguments stand in the declaration alone; C++ does not allow them to be
        // repeated in the definition that generateSource() writes.
        out << "    int registerQmlSingleton(const char* uri, int versionMajor = 1, int versionMinor = 0,\n"
               "                             const char* typeName = \""
            << name << "\");\n";
        out << "    // Makes this object the property `name` of `context`, such as an engine's\n"
               "    // rootContext(), on the same terms.\n";
        out << "    void setAsContextProperty(QQmlContext* context, const QString& name = QStringLiteral(\""
            << lowered(name) << "\"));\n";
    }

    out << "\nQ_SIGNALS:\n";
    for (const Entry& entry : schema.entries)
        out << "    void " << entry.name << "Changed();\n";
    out << "\nprivate:\n    void emitChanged(const QStringList& paths);\n};\n\n#endif // " << guardOf(schema) << "\n";
    return out.bytes();
}

// Writes the definitions in an order the compiler needs: the helpers and the source texts of
// translatable strings come first, then the defaults that use them, then makeDefaults(), then the
// constructor that calls it, and last the members of each entry.
QByteArray generateSource(const Schema& schema, const Options& options)
{
    const QString& name = schema.className;
    const bool translatable = anyEntry(schema, [](const Entry& entry) { return entry.translatable; });
    // Kept apart from uses(schema, Type::String) because translatable strings are read by
    // readTranslatable(); with only those in the schema, readString() would go unused.
    const bool plainStrings
        = anyEntry(schema, [](const Entry& entry) { return entry.type == Type::String && !entry.translatable; });
    const bool ranges = anyEntry(schema, [](const Entry& entry) { return entry.hasMinimum || entry.hasMaximum; });
    const bool doubleRanges = anyEntry(schema, [](const Entry& entry) {
        return entry.type == Type::Double && (entry.hasMinimum || entry.hasMaximum);
    });
    // True when an entry has exactly one bound. Only then does a setter fill the missing end from
    // std::numeric_limits, so only then is <limits> needed.
    const bool openRanges = anyEntry(schema, [](const Entry& entry) { return entry.hasMinimum != entry.hasMaximum; });
    Writer out;
    out << banner(options) << "\n#include \"" << name << ".h\"\n\n";
    out << "#include <zepbase/ZEPBase.h>\n#include <zepbase/ZEPDictionary.h>\n#include <zepbase/ZEPRef.h>\n";
    if (translatable)
        out << "#include <zepbase/ZEPStrings.h>\n#include <zepbase/ZEPTranslatorCache.h>\n";
    out << "#include <zepbase/ZEPValue.h>\n\n";
    if (translatable)
        out << "#include <QtCore/QCoreApplication>\n";
    out << "#include <QtCore/QLatin1String>\n";
    if (ranges)
        out << "#include <QtCore/QLocale>\n";
    out << "#include <QtCore/QStandardPaths>\n";
    if (uses(schema, Type::DateTime))
        out << "#include <QtCore/QVariant>\n";
    if (options.qml)
        out << "#include <QtQml/QQmlContext>\n#include <QtQml/qqml.h>\n";
    if (doubleRanges)
        out << "\n#include <cmath>\n";
    // The blank line before the standard headers comes from whichever is written first: <cmath>
    // when a double has a range, otherwise <limits>.
    if (openRanges)
        out << (doubleRanges ? "" : "\n") << "#include <limits>\n";
    if (doubleRanges)
        out << "#include <type_traits>\n";

    // Helpers, each written only where an entry uses it.
    out << "\nnamespace {\n\n";
    out << "// The entry's value as the file holds it, or `fallback` where the file holds\n"
           "// something else there.\n";
    // The readers check the stored kind and do not convert: a text where a bool belongs gives the
    // fallback, not a guess at its meaning.
    if (uses(schema, Type::Bool))
        out << "bool readBool(const ZEPValue& value, bool fallback)\n{\n"
               "    return value.type() == eBool ? value.asBool() : fallback;\n}\n\n";
    if (uses(schema, Type::Int))
        out << "int readInt(const ZEPValue& value, int fallback)\n{\n"
               "    return value.type() == eLong ? value.asLong() : fallback;\n}\n\n";
    // 3000000000 does not fit 32 bits and is held as the text "3000000000", so both kinds are
    // accepted. For any other kind `ok` stays false and the fallback is returned.
    if (uses(schema, Type::Int64))
        out << "// Stored as a 32-bit number where it fits, otherwise as its decimal digits.\n"
               "qint64 readInt64(const ZEPValue& value, qint64 fallback)\n{\n"
               "    bool ok = false;\n"
               "    const qint64 number = value.type() == eLong || value.type() == eString ? value.asInt64(&ok) : 0;\n"
               "    return ok ? number : fallback;\n}\n\n";
    // A long is accepted too, because a whole number such as 2 may be stored as one even though
    // the entry is a double.
    if (uses(schema, Type::Double))
        out << "double readDouble(const ZEPValue& value, double fallback)\n{\n"
               "    return value.type() == eDouble || value.type() == eLong ? value.asDouble() : fallback;\n}\n\n";
    if (plainStrings)
        out << "QString readString(const ZEPValue& value, const QString& fallback)\n{\n"
               "    return value.type() == eString ? value.asString() : fallback;\n}\n\n";
    // Reads back both forms the generated code stores: makeDefaults() writes a marshalled list of
    // three items, which begins with '#', and the setter writes marshalString(). A text that is no
    // such list goes to localizeString(). The temporary byte arrays handed to translate() live
    // until the call has returned.
    if (translatable)
        out << "// A translatable text as shown: the (context, source, disambiguation) list of a\n"
               "// default translated by the application's translators, a text set in its place\n"
               "// decoded.\n"
               "QString readTranslatable(const ZEPValue& value, const QString& fallback)\n{\n"
               "    if (value.type() != eString)\n        return fallback;\n"
               "    const QString text = value.asString();\n"
               "    const QStringList items = text.startsWith(QLatin1Char('#')) ? unmarshalStringList(text) : "
               "QStringList();\n"
               "    if (items.size() == 3)\n"
               "        return QCoreApplication::translate(items.at(0).toUtf8().constData(), "
               "items.at(1).toUtf8().constData(),\n"
               "                                           items.at(2).toUtf8().constData());\n"
               "    return ZEPTranslatorCache::localizeString(text, nullptr, nullptr);\n}\n\n";
    if (uses(schema, Type::StringList))
        out << "QStringList readStringList(const ZEPValue& value, const QStringList& fallback)\n{\n"
               "    return value.type() == eStringList ? value.asStringList() : fallback;\n}\n\n";
    // The empty text means "no date" and gives a null QDateTime, while text that cannot be parsed
    // gives the fallback. dateTimeText() keeps to this by returning an empty text when the date
    // does not convert to a string, so that no date can be stored and read back.
    if (uses(schema, Type::DateTime))
        out << "// ISO 8601 text with milliseconds; the empty text for no date.\n"
               "QDateTime readDateTime(const ZEPValue& value, const QDateTime& fallback)\n{\n"
               "    if (value.type() != eString)\n        return fallback;\n"
               "    const QString text = value.asString();\n"
               "    if (text.isEmpty())\n        return QDateTime();\n"
               "    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);\n"
               "    return time.isValid() ? time : fallback;\n}\n\n"
               "// The library's text of a date, with its offset from UTC, as\n"
               "// ZEPDictionary::set(key, QDateTime) writes it.\n"
               "QString dateTimeText(const QDateTime& time)\n{\n"
               "    const ZEPValue text = ZEPValue::fromVariant(QVariant(time));\n"
               "    return text.type() == eString ? text.asString() : QString(QLatin1String(\"\"));\n}\n\n";
    // A name in the file that the enum lacks gives the fallback when read, while a setter given
    // such a name logs and changes nothing. The tripled backslashes leave one escaped quote in the
    // generated literal.
    if (uses(schema, Type::Enum))
        out << "QString readEnum(const ZEPValue& value, const QStringList& names, const QString& fallback)\n{\n"
               "    return value.type() == eString && names.contains(value.asString()) ? value.asString() : "
               "fallback;\n}\n\n"
               "// Whether `names` holds `value`; logs one line when not.\n"
               "bool isOneOf(const QString& value, const QStringList& names, const char* setter)\n{\n"
               "    if (names.contains(value))\n        return true;\n"
               "    ZEPBase::logError(QLatin1String(setter) + QLatin1String(\": \\\"\") + value\n"
               "                      + QLatin1String(\"\\\" is not one of \\\"\") + names.join(QLatin1String(\"\\\", "
               "\\\"\"))\n"
               "                      + QLatin1String(\"\\\"; the value stays as it was\"));\n"
               "    return false;\n}\n\n";
    if (ranges) {
        out << "template <typename Number>\nQString numberText(Number number)\n{\n";
        // The branch on the number type is written only when a double has a range, matching the
        // conditions on <cmath> and <type_traits> above; integer ranges need just the plain form.
        if (doubleRanges)
            out << "    if constexpr (std::is_floating_point_v<Number>)\n"
                   "        return QString::number(number, 'g', QLocale::FloatingPointShortest);\n"
                   "    else\n"
                   "        return QString::number(number);\n}\n\n";
        else
            out << "    return QString::number(number);\n}\n\n";
        // One template parameter covers the value and both bounds, which is why the literals must
        // have exactly the value's type. With the range 100 to 4000, 5000 is logged, becomes 4000,
        // and the result is still true, as the setter should go on and store it.
        out << "// Brings `*value` into [minimum, maximum], logging one line when it was outside;\n"
               "// false, logging one line, for NaN, which no range holds.\n"
               "template <typename Number>\n"
               "bool clamp(Number* value, Number minimum, Number maximum, const char* setter)\n{\n"
               "    const QString where = QLatin1String(setter) + QLatin1String(\": \");\n";
        // This check has to come before the comparisons: NaN is neither below nor above anything,
        // so it would pass both and be stored.
        if (doubleRanges)
            out << "    if constexpr (std::is_floating_point_v<Number>) {\n"
                   "        if (std::isnan(*value)) {\n"
                   "            ZEPBase::logError(where + QLatin1String(\"NaN is outside every range; the value stays "
                   "as "
                   "it was\"));\n"
                   "            return false;\n        }\n    }\n";
        out << "    if (*value < minimum) {\n"
               "        ZEPBase::logDebug(where + numberText(*value) + QLatin1String(\" is below the minimum \") + "
               "numberText(minimum)\n"
               "                          + QLatin1String(\"; \") + numberText(minimum) + QLatin1String(\" is "
               "used\"));\n"
               "        *value = minimum;\n"
               "    } else if (*value > maximum) {\n"
               "        ZEPBase::logDebug(where + numberText(*value) + QLatin1String(\" is above the maximum \") + "
               "numberText(maximum)\n"
               "                          + QLatin1String(\"; \") + numberText(maximum) + QLatin1String(\" is "
               "used\"));\n"
               "        *value = maximum;\n    }\n    return true;\n}\n\n";
    }
    out << "// Writes the value, or removes the entry when it is the default, so that the file\n"
           "// holds only what differs from the defaults.\n"
           "void write(ZEPSettings* settings, const QString& path, const ZEPValue& stored, bool isDefault)\n{\n"
           "    if (isDefault)\n        settings->remove(path);\n"
           "    else\n        settings->setValue(path, stored);\n}\n\n";
    // The dot is part of the comparison, so a change of "window" touches "window.width" but not
    // "windowState".
    out << "// Whether ZEPSettings::changed() reported `path` or a dictionary above it.\n"
           "bool touches(const QStringList& paths, const QString& path)\n{\n"
           "    for (const QString& changed : paths) {\n"
           "        if (path == changed || path.startsWith(changed + QLatin1Char('.')))\n"
           "            return true;\n    }\n    return false;\n}\n\n";
    // QT_TRANSLATE_NOOP leaves the text as it is but lets lupdate find it. Its context is the
    // class name, the same one that the generated translate() call and the defaults layer use; a
    // different context would make the lookup miss.
    for (const Entry& entry : schema.entries) {
        if (entry.translatable)
            out << "const char k" << capitalized(entry.name) << "Source[] = QT_TRANSLATE_NOOP(\"" << name << "\", \""
                << utf8Literal(entry.textDefault) << "\");\n";
    }
    if (translatable)
        out << "\n";
    out << "} // namespace\n\n";

    // The defaults.
    out << "// The defaults, written here only: the getters fall back on them, the setters compare\n"
           "// with them, and the defaults layer under the file is made of them.\n\n";
    // Generated as static functions, not constants, so a translatable default is looked up on each
    // call and follows the translators installed at that moment.
    for (const Entry& entry : schema.entries) {
        out << valueType(entry.type) << " " << name << "::" << entry.name << "Default()\n{\n    return ";
        switch (entry.type) {
        case Type::Bool:
            out << (entry.boolDefault ? "true" : "false");
            break;
        case Type::Int:
        case Type::Int64:
        case Type::Double:
            out << numberLiteral(entry, entry.integerDefault, entry.doubleDefault);
            break;
        case Type::String:
            if (entry.translatable)
                out << "QCoreApplication::translate(\"" << name << "\", k" << capitalized(entry.name) << "Source)";
            else
                out << stringLiteral(entry.textDefault);
            break;
        case Type::Enum:
            out << stringLiteral(entry.textDefault);
            break;
        case Type::StringList:
            out << listLiteral(entry.listDefault);
            break;
        case Type::DateTime:
            // QDateTime() here matches what readDateTime() returns for an empty text, so an entry
            // without a date compares equal to its default.
            if (entry.textDefault.isEmpty())
                out << "QDateTime()";
            else
                out << "QDateTime::fromString(" << stringLiteral(entry.textDefault) << ", Qt::ISODateWithMs)";
            break;
        }
        out << ";\n}\n\n";
        if (entry.type == Type::Enum)
            out << "QStringList " << name << "::" << entry.name << "Values()\n{\n    return "
                << listLiteral(entry.values) << ";\n}\n\n";
    }

    // The layer of defaults.
    out << "namespace {\n\n"
           "// What value() and dictionary() readers find for an entry the file does not hold. A\n"
           "// translatable default is there as the (context, source, disambiguation) list that\n"
           "// the library localizes.\n"
           "ZEPRef<ZEPDictionary> makeDefaults()\n{\n"
           "    const auto defaults = ZEPRef<ZEPDictionary>::adopt(new ZEPDictionary);\n";
    // The kind of each stored default follows from the return type of its Default() function and
    // has to be one its reader accepts, such as a bool for readBool() or a string for readEnum().
    for (const Entry& entry : schema.entries) {
        out << "    defaults->setOwn(QStringLiteral(\"" << entry.path << "\"), ZEPValue(";
        // The untranslated list is stored, not the result of Default(), which would fix the
        // language at the moment the object was constructed. The three items are what
        // readTranslatable() counts.
        if (entry.translatable)
            out << "marshalStringList({QStringLiteral(\"" << name << "\"), QString::fromUtf8(k"
                << capitalized(entry.name) << "Source), QString()})";
        else if (entry.type == Type::DateTime)
            out << "dateTimeText(" << name << "::" << entry.name << "Default())";
        else
            out << name << "::" << entry.name << "Default()";
        out << "));\n";
    }
    out << "    return defaults;\n}\n\n} // namespace\n\n";

    // Construction and the signals.
    out << name << "::" << name << "(const QString& path, QObject* parent)\n"
        << "    : ZEPSettings(path, makeDefaults().get(), parent)\n{\n"
        << "    connect(this, &ZEPSettings::changed, this, &" << name << "::emitChanged);\n}\n\n";
    // Delegates to the constructor with a path, so the defaults layer and the signal connection
    // are set up in one place and not twice.
    out << name << "::" << name << "(QObject* parent)\n"
        << "    : " << name
        << "(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral(\"/"
        << utf16Literal(schema.file) << "\"), parent)\n{\n}\n\n";
    // One reported path can raise several signals: a change of "window" emits for every entry
    // below it.
    out << "void " << name << "::emitChanged(const QStringList& paths)\n{\n";
    for (const Entry& entry : schema.entries)
        out << "    if (touches(paths, QStringLiteral(\"" << entry.path << "\")))\n        Q_EMIT " << entry.name
            << "Changed();\n";
    out << "}\n";

    // The entries.
    for (const Entry& entry : schema.entries) {
        const QString upper = capitalized(entry.name);
        const QString member = name + L("::");
        const QString path = L("QStringLiteral(\"") + entry.path + L("\")");
        const QString fallback = entry.name + L("Default()");
        // The qualified name, such as "AppSettings::setWidth", serves as the prefix of the lines
        // that clamp() and isOneOf() log.
        const QString setter = name + L("::set") + upper;
        out << "\n" << valueType(entry.type) << " " << member << entry.name << "() const\n{\n    return ";
        const QString stored = L("value(") + path + L(")");
        switch (entry.type) {
        case Type::Bool:
            out << "readBool(" << stored << ", " << fallback << ")";
            break;
        case Type::Int:
        case Type::Int64:
        case Type::Double: {
            // The inner part of the getter, for example
            // readInt(value(QStringLiteral("window.width")), widthDefault()), which is then
            // wrapped in the bounds.
            const QString read = (entry.type == Type::Int         ? L("readInt(")
                                      : entry.type == Type::Int64 ? L("readInt64(")
                                                                  : L("readDouble("))
                + stored + L(", ") + fallback + L(")");
            // The range is applied on reading as well, since the file can hold a number that did
            // not come through the setter: 9000 in a range of 100 to 4000 reads as 4000, and the
            // file is left as it is.
            if (entry.hasMinimum && entry.hasMaximum)
                out << "qBound(" << minimumLiteral(entry) << ", " << read << ", " << maximumLiteral(entry) << ")";
            else if (entry.hasMinimum)
                out << "qMax(" << minimumLiteral(entry) << ", " << read << ")";
            else if (entry.hasMaximum)
                out << "qMin(" << read << ", " << maximumLiteral(entry) << ")";
            else
                out << read;
            break;
        }
        case Type::String:
            out << (entry.translatable ? "readTranslatable(" : "readString(") << stored << ", " << fallback << ")";
            break;
        case Type::StringList:
            out << "readStringList(" << stored << ", " << fallback << ")";
            break;
        case Type::DateTime:
            out << "readDateTime(" << stored << ", " << fallback << ")";
            break;
        case Type::Enum:
            out << "readEnum(" << stored << ", " << entry.name << "Values(), " << fallback << ")";
            break;
        }
        out << ";\n}\n\n";

        out << "void " << member << "set" << upper << "(" << argumentType(entry.type) << " value)\n{\n";
        QString storedValue = L("ZEPValue(value)");
        // Clamping comes before the comparison with the default. With a maximum and default of
        // 800, setting 900 brings the value to 800, which equals the default, so the entry is
        // removed rather than written. The result matters for doubles only, because clamp()
        // returns false just for NaN.
        if ((entry.hasMinimum || entry.hasMaximum)) {
            if (entry.type == Type::Double)
                out << "    if (!clamp(&value, " << minimumLiteral(entry) << ", " << maximumLiteral(entry) << ", \""
                    << setter << "\"))\n        return;\n";
            else
                out << "    clamp(&value, " << minimumLiteral(entry) << ", " << maximumLiteral(entry) << ", \""
                    << setter << "\");\n";
        }
        if (entry.type == Type::Enum)
            out << "    if (!isOneOf(value, " << entry.name << "Values(), \"" << setter << "\"))\n        return;\n";
        // These change only what is stored. The comparison with the default still uses the
        // caller's value, so a translatable text is compared with the default as translated at
        // that moment.
        if (entry.translatable)
            storedValue = L("ZEPValue(marshalString(value))");
        else if (entry.type == Type::DateTime)
            storedValue = L("ZEPValue(dateTimeText(value))");
        out << "    write(this, " << path << ", " << storedValue << ", value == " << fallback << ");\n}\n\n";

        // Compares what the getter returns and not whether the file has the entry: a value of the
        // wrong kind falls back to the default and so counts as default too.
        out << "bool " << member << "is" << upper << "Default() const\n{\n    return " << entry.name
            << "() == " << fallback << ";\n}\n\n";
        out << "void " << member << "reset" << upper << "()\n{\n    remove(" << path << ");\n}\n";
    }

    // Must follow the same option as the declarations in the header. The int is the type id that
    // qmlRegisterSingletonInstance() returns.
    if (options.qml) {
        out << "\nint " << name << "::registerQmlSingleton(const char* uri, int versionMajor, int versionMinor, "
            << "const char* typeName)\n{\n"
            << "    return qmlRegisterSingletonInstance(uri, versionMajor, versionMinor, typeName, this);\n}\n\n";
        out << "void " << name << "::setAsContextProperty(QQmlContext* context, const QString& name)\n{\n"
            << "    context->setContextProperty(name, this);\n}\n";
    }
    return out.bytes();
}

} // namespace settingsc
