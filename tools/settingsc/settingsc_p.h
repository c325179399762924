// zepbase-settingsc, internal, not API: the schema as read and checked, and the
// generator of the settings class. See docs/schema.md.

#ifndef ZEPBASE_SETTINGSC_P_H
#define ZEPBASE_SETTINGSC_P_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace settingsc {

enum class Type { Bool, Int, Int64, Double, String, StringList, DateTime, Enum };

// One entry of the schema, checked: every field holds what its type allows.
struct Entry
{
    QString path;
    // The lowerCamelCase name of the property, made from the path or given.
    QString name;
    Type type = Type::Bool;
    QString description;
    bool translatable = false;

    // The default, in the field of the type: bool; int and int64; double; string,
    // enum and datetime (ISO 8601 text, empty for no date); stringlist.
    bool boolDefault = false;
    qint64 integerDefault = 0;
    double doubleDefault = 0;
    QString textDefault;
    QStringList listDefault;

    // The range of int, int64 and double entries, each end optional.
    bool hasMinimum = false;
    bool hasMaximum = false;
    qint64 integerMinimum = 0;
    qint64 integerMaximum = 0;
    double doubleMinimum = 0;
    double doubleMaximum = 0;

    // The names of an enum entry, in the schema's order.
    QStringList values;
};

struct Schema
{
    QString className;
    // The file name under the application's configuration folder.
    QString file;
    QString description;
    std::vector<Entry> entries;
};

// Reads and checks a schema. `className`, when not empty, stands for the schema's
// "class". False when anything is wrong, with one line per problem in `problems`
// (where it is, a colon, what is wrong), every problem of the text at once.
bool readSchema(const QByteArray& json, const QString& className, Schema* schema, QStringList* problems);

// What a generated class offers beyond its entries.
struct Options
{
    // Registration with a QML engine, as a singleton or a context property.
    bool qml = false;
    // The schema's file name as the comments show it.
    QString schemaName;
};

// The header <className>.h and the source of the class.
QByteArray generateHeader(const Schema& schema, const Options& options);
QByteArray generateSource(const Schema& schema, const Options& options);

} // namespace settingsc

#endif // ZEPBASE_SETTINGSC_P_H
