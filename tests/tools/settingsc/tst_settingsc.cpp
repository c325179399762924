// zepbase-settingsc, run as the build runs it: the class of a schema with every type
// against the expected files beside this one, tables of schemas for what the output
// holds, and a table of schema errors with their messages.
//
// After a deliberate change of the output, ZEPBASE_UPDATE_EXPECTED=1 writes the new
// expected files; read their diff before committing them.

#include "ToolProcess.h"

#include <RowName.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <string>

namespace {

// Gives a file's bytes, or an empty array when it cannot be opened, so a missing file and an empty
// one look the same to the callers. compile() leans on this to report outputs that were not
// written as empty, and an expected file that is missing shows up as a difference from empty text.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result of one run of the compiler: the process and the bytes of the two files it was told to
// write. compile() fills it before its temporary folder goes, so the tests hold bytes and no paths
// that have stopped existing.
struct Output
{
    // The tests assert `finished` before they look at the exit code or the files, since those mean
    // nothing for a program that crashed or ran out of time.
    ToolRun run;
    // Bytes of Out.h, empty when the run left no such file. SchemaError uses that emptiness as its
    // sign that a failed run wrote nothing.
    QByteArray header;
    // Bytes of Out.cpp, empty under the same condition as the header.
    QByteArray source;
};

// Compiles `schema` (written to schema.json in a fresh folder, the compiler's working
// directory, so that messages name it as schema.json) with `options`.
Output compile(const QByteArray& schema, const QStringList& options = {})
{
    // A folder of its own for this call means that an Out.h left by another schema cannot pass for
    // this one's. The destructor deletes the folder with its contents, so both outputs have to be
    // read before the return.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("schema.json")));
    // write() returns the number of bytes taken, or -1, so a short write counts as a failure too.
    // ADD_FAILURE marks the test failed and goes on; a gtest ASSERT would not compile here,
    // because it returns without a value and this function returns an Output.
    if (!file.open(QIODevice::WriteOnly) || file.write(schema) != schema.size())
        ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
    // QFile buffers what is written. Closing flushes it, so that the other process, started next,
    // reads the whole schema rather than an empty or cut one.
    file.close();
    Output output;
    // The row's options come first, then the fixed arguments: {"--class", "Preferences"} runs as
    // --class Preferences --header Out.h --source Out.cpp schema.json. The file names are relative
    // and resolve in the temporary folder, which keeps its random name out of messages and output.
    // SETTINGSC_PATH must expand to a string literal, because QStringLiteral puts a prefix on its
    // argument.
    output.run = runTool(QStringLiteral(SETTINGSC_PATH),
                         options + QStringList{"--header", "Out.h", "--source", "Out.cpp", "schema.json"}, QByteArray(),
                         folder.path());
    // Read whatever the exit code was: after a failed run the error tests need to know whether
    // anything was written.
    output.header = readFile(folder.filePath(QStringLiteral("Out.h")));
    output.source = readFile(folder.filePath(QStringLiteral("Out.cpp")));
    return output;
}

// Compares the two generated files in full with stored ones, so a change of a single space fails.
// The same test also rewrites the stored files when the environment asks for it, and in that mode
// it compares nothing.
TEST(SettingsCompiler, EveryTypeGivesTheExpectedClass)
{
    // The folder that holds both the schema and the expected files. The paths built from it point
    // into the source of the expected files themselves, so the update below changes them in place.
    const QDir cases(QStringLiteral(SETTINGSC_CASES_DIR));
    // compile() copies these bytes to schema.json, so the compiler does not see the name
    // every-type.json; the replacements further down make up for that.
    const Output output = compile(readFile(cases.filePath(QStringLiteral("every-type.json"))));
    // This and the next check have to stop the test. Going on after a failed run would compare
    // against empty output, and in update mode it would overwrite the expected files with nothing.
    ASSERT_TRUE(output.run.finished) << output.run.error.toStdString();
    ASSERT_EQ(output.run.exitCode, 0) << output.run.err.toStdString();
    // A run that succeeds must also be silent on its error stream. This check does not stop the
    // test, so a stray message and a difference in the output are reported together.
    EXPECT_TRUE(output.run.err.isEmpty()) << output.run.err.toStdString();
    // The two paths serve both modes: the update writes to them, and the comparison reads them and
    // names them in its failures.
    const QString header = cases.filePath(QStringLiteral("expected/EveryType.h.txt"));
    const QString source = cases.filePath(QStringLiteral("expected/EveryType.cpp.txt"));
    // The file name in the first line is the one the compiler read.
    QByteArray expectedHeader = readFile(header);
    QByteArray expectedSource = readFile(source);
    // The stored files name every-type.json while the output under test names schema.json, so the
    // expected text is brought to the output's name. replace() changes each occurrence in the
    // text, not just the one in the first line.
    expectedHeader.replace("every-type.json", "schema.json");
    expectedSource.replace("every-type.json", "schema.json");
    // qEnvironmentVariableIntValue gives 0 for a variable that is unset or is not a whole number,
    // so the update needs a value such as 1; "yes" or "0" leaves the test comparing.
    if (qEnvironmentVariableIntValue("ZEPBASE_UPDATE_EXPECTED")) {
        // Pairs each path with the bytes that belong in it, so that one loop body writes both
        // files. The elements of an initializer list are const, which makes `path` and `bytes`
        // const as well.
        for (const auto& [path, bytes] : {std::pair{header, output.header}, std::pair{source, output.source}}) {
            QFile file(path);
            // WriteOnly truncates the file, so a shorter output leaves no tail of the old one. The
            // header is written first; if the source then cannot be opened, the header has already
            // been updated.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The reverse of the replacement above: the stored file gets the name every-type.json
            // back, and the next comparing run can map it again. The copy is needed because
            // replace() works in place and `bytes` is const.
            file.write(QByteArray(bytes).replace("schema.json", "every-type.json"));
        }
        // The expected texts were read before the files were rewritten, so comparing now would
        // report the very differences that the update has just accepted.
        return;
    }
    // As std::string the texts are printed by gtest as text, with a line by line difference when
    // they have several lines. Neither comparison stops the test, so one run shows the differences
    // of both files.
    EXPECT_EQ(output.header.toStdString(), expectedHeader.toStdString()) << "differs from " << header.toStdString();
    EXPECT_EQ(output.source.toStdString(), expectedSource.toStdString()) << "differs from " << source.toStdString();
}

// What the output holds for a schema: lines of the header and of the source, each
// found as it stands, and texts found in neither.
struct OutputRow
{
    // Becomes the last part of the test's name through rowName, so it may hold letters, digits and
    // underscores and must differ from the other names in the table; gtest refuses duplicates.
    const char* name;
    QByteArray schema;
    // Extra arguments, put before those that compile() adds itself; an empty list runs the
    // compiler with its defaults.
    QStringList options;
    // Each item is searched for as a run of bytes, so it may span lines. An item such as "    int
    // windowWidth() const;\n    void setWindowWidth(int value);\n" therefore also fixes the order
    // of the two declarations and that nothing stands between them, whereas separate items say
    // nothing about order.
    QList<QByteArray> header;
    QList<QByteArray> source;
    // Searched for in both files, comments included, so a short item forbids a lot: "AppSettings"
    // in the row class_option shows that the name given by --class replaces the schema's name
    // throughout, and "clamp" in one_bool rules out the helper as well as calls of it.
    QList<QByteArray> absent;
};

// gtest finds this by argument-dependent lookup when it describes a parameter, so it has to stay
// in the namespace of OutputRow. Without it, gtest would print the raw bytes of the struct.
void PrintTo(const OutputRow& row, std::ostream* os)
{
    *os << row.name;
}

// Holds no state. The class exists for its name, which TEST_P and INSTANTIATE_TEST_SUITE_P must
// share for the rows to reach the test.
class CompilerOutput : public ::testing::TestWithParam<OutputRow>
{
};

// Runs once for each row of kOutputs. It looks for chosen pieces instead of comparing whole files,
// so a row breaks when its own subject changes and not with unrelated changes of the output.
TEST_P(CompilerOutput, HoldsItsLines)
{
    // A reference is enough, as gtest keeps the parameter alive while the test runs.
    const OutputRow& row = GetParam();
    const Output output = compile(row.schema, row.options);
    // Success is settled first, because empty output would pass each check for absent texts and
    // bury the real error under a list of lacking lines.
    ASSERT_TRUE(output.run.finished) << output.run.error.toStdString();
    ASSERT_EQ(output.run.exitCode, 0) << output.run.err.toStdString();
    // The checks do not stop at the first miss, so one run lists what is lacking from the header
    // and from the source.
    for (const QByteArray& line : row.header)
        EXPECT_TRUE(output.header.contains(line)) << "header lacks: " << line.toStdString();
    for (const QByteArray& line : row.source)
        EXPECT_TRUE(output.source.contains(line)) << "source lacks: " << line.toStdString();
    // Each text is tried against both files separately, so the failure tells which of the two
    // holds it.
    for (const QByteArray& text : row.absent) {
        EXPECT_FALSE(output.header.contains(text)) << "header holds: " << text.toStdString();
        EXPECT_FALSE(output.source.contains(text)) << "source holds: " << text.toStdString();
    }
}

// The schema the library's users start from.
const QByteArray kFirstSchema = R"({ "class": "AppSettings", "file": "app.settings",
  "entries": [
    { "path": "window.width", "type": "int", "default": 800, "min": 200, "max": 4000,
      "description": "Width of the main window" },
    { "path": "theme", "type": "enum", "values": ["light", "dark"], "default": "light" } ] })";

// clang-format off
const OutputRow kOutputs[] = {
    {"first_schema", kFirstSchema, {},
     {"class AppSettings : public ZEPSettings\n{\n    Q_OBJECT\n",
      "    Q_PROPERTY(int windowWidth READ windowWidth WRITE setWindowWidth RESET resetWindowWidth NOTIFY "
      "windowWidthChanged FINAL)\n",
      "    Q_PROPERTY(QString theme READ theme WRITE setTheme RESET resetTheme NOTIFY themeChanged FINAL)\n",
      "    explicit AppSettings(const QString& path, QObject* parent = nullptr);\n",
      "    // The settings in \"app.settings\" under QStandardPaths::AppConfigLocation.\n"
      "    explicit AppSettings(QObject* parent = nullptr);\n",
      "    // window.width: int from 200 to 4000, 800 by default.\n    // Width of the main window\n"
      "    int windowWidth() const;\n    void setWindowWidth(int value);\n    static int windowWidthDefault();\n"
      "    Q_INVOKABLE bool isWindowWidthDefault() const;\n    Q_INVOKABLE void resetWindowWidth();\n",
      "    // theme: one of \"light\", \"dark\"; \"light\" by default.\n",
      "    static QStringList themeValues();\n",
      "Q_SIGNALS:\n    void windowWidthChanged();\n    void themeChanged();\n"},
     {"    return qBound(200, readInt(value(QStringLiteral(\"window.width\")), windowWidthDefault()), 4000);\n",
      "    clamp(&value, 200, 4000, \"AppSettings::setWindowWidth\");\n"
      "    write(this, QStringLiteral(\"window.width\"), ZEPValue(value), value == windowWidthDefault());\n",
      "    if (!isOneOf(value, themeValues(), \"AppSettings::setTheme\"))\n        return;\n",
      "AppSettings::AppSettings(QObject* parent)\n"
      "    : AppSettings(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "
      "QStringLiteral(\"/app.settings\"), parent)\n",
      "    if (touches(paths, QStringLiteral(\"window.width\")))\n        Q_EMIT windowWidthChanged();\n"},
     {"QQml", "QDateTime", "readDouble", "readTranslatable", "<limits>", "<cmath>"}},
    // Ends that are left open are the type's limits; the lowest int of all is written so
    // that it is an int.
    {"open_ranges", R"({ "class": "Ranges", "file": "r", "entries": [
        { "path": "a", "type": "int", "default": -2147483648, "min": -2147483648 },
        { "path": "b", "type": "int64", "default": -9223372036854775808, "max": 9223372036854775807 },
        { "path": "c", "type": "double", "default": -1e300, "max": 5e-324 },
        { "path": "d", "type": "double", "default": 2, "min": 2 } ] })", {},
     {"    // a: int from -2147483648, -2147483648 by default.\n",
      "    // b: int64 up to 9223372036854775807, -9223372036854775808 by default.\n",
      "    // c: double up to 5e-324, -1e+300 by default.\n"},
     {"    return (-2147483647 - 1);\n",
      "    return qMax((-2147483647 - 1), readInt(value(QStringLiteral(\"a\")), aDefault()));\n",
      "    clamp(&value, (-2147483647 - 1), std::numeric_limits<int>::max(), \"Ranges::setA\");\n",
      "    return (Q_INT64_C(-9223372036854775807) - 1);\n",
      "    return qMin(readInt64(value(QStringLiteral(\"b\")), bDefault()), Q_INT64_C(9223372036854775807));\n",
      "    clamp(&value, std::numeric_limits<qint64>::lowest(), Q_INT64_C(9223372036854775807), \"Ranges::setB\");\n",
      "    return -1e+300;\n",
      "    if (!clamp(&value, std::numeric_limits<double>::lowest(), 5e-324, \"Ranges::setC\"))\n",
      "    return 2.0;\n",
      "    if (!clamp(&value, 2.0, std::numeric_limits<double>::infinity(), \"Ranges::setD\"))\n",
      "#include <cmath>\n#include <limits>\n#include <type_traits>\n"},
     {}},
    // Names: the steps of the path and the words of each step, or the entry's own name.
    {"names", R"({ "class": "Names", "file": "n", "entries": [
        { "path": "Window.main-area.max_width", "type": "int" },
        { "path": "x.y", "name": "shortName", "type": "bool" },
        { "path": "a__b--c", "type": "bool" },
        { "path": "level2.3d", "type": "bool" } ] })", {},
     {"    int windowMainAreaMaxWidth() const;\n", "    void setWindowMainAreaMaxWidth(int value);\n",
      "    bool shortName() const;\n", "    Q_INVOKABLE void resetShortName();\n", "    bool aBC() const;\n",
      "    bool level23d() const;\n"},
     {"    return readInt(value(QStringLiteral(\"Window.main-area.max_width\")), windowMainAreaMaxWidthDefault());\n",
      "    remove(QStringLiteral(\"x.y\"));\n"},
     {"qBound", "clamp("}},
    {"class_option", kFirstSchema, {"--class", "Preferences"},
     {"class Preferences : public ZEPSettings\n", "#ifndef PREFERENCES_H\n"},
     {"Preferences::Preferences(const QString& path, QObject* parent)\n", "\"Preferences::setWindowWidth\""},
     {"AppSettings"}},
    {"qml", kFirstSchema, {"--qml"},
     {"class QQmlContext;\n",
      "    int registerQmlSingleton(const char* uri, int versionMajor = 1, int versionMinor = 0,\n"
      "                             const char* typeName = \"AppSettings\");\n",
      "    void setAsContextProperty(QQmlContext* context, const QString& name = "
      "QStringLiteral(\"appSettings\"));\n"},
     {"#include <QtQml/QQmlContext>\n#include <QtQml/qqml.h>\n",
      "    return qmlRegisterSingletonInstance(uri, versionMajor, versionMinor, typeName, this);\n",
      "    context->setContextProperty(name, this);\n"},
     {}},
    // Texts from the schema: as universal character names in the code, with control
    // characters and a line-ending backslash kept out of the comments.
    {"texts", R"({ "class": "Texts", "file": "d\u00e9j\u00e0/t.settings",
        "description": "first\nsecond\\",
        "entries": [
        { "path": "s", "type": "string", "default": "a\"b\\c\u00e9\ud83d\ude00??\u0007" },
        { "path": "t", "type": "string", "default": "\u00c9t\u00e9 \"?\"", "translatable": true },
        { "path": "l", "type": "stringlist", "default": ["", "x,y"], "description": "ends in \\" },
        { "path": "e", "type": "enum", "values": ["\u00e0", "b\"c"] } ] })", {},
     {"// first second\n//\n", "    // ends in\n", "    // e: one of \"\xc3\xa0\", \"b\"c\"; \"\xc3\xa0\" by default.\n"},
     {"    return QStringLiteral(\"a\\\"b\\\\c\\u00e9\\U0001f600\\?\\?\\u0007\");\n",
      "const char kTSource[] = QT_TRANSLATE_NOOP(\"Texts\", \"\\303\\211t\\303\\251 \\\"\\?\\\"\");\n",
      "    return QStringList{QStringLiteral(\"\"), QStringLiteral(\"x,y\")};\n",
      "    return QStringList{QStringLiteral(\"\\u00e0\"), QStringLiteral(\"b\\\"c\")};\n",
      "QStringLiteral(\"/d\\u00e9j\\u00e0/t.settings\")"},
     {}},
    // Helpers are written only for the types a schema uses.
    {"one_bool", R"({ "class": "OneBool", "file": "b", "entries": [ { "path": "on", "type": "bool" } ] })", {},
     {"    static bool onDefault();\n"},
     {"bool readBool(const ZEPValue& value, bool fallback)\n", "    return false;\n"},
     {"readInt", "readString", "clamp", "isOneOf", "dateTimeText", "<limits>", "QLocale", "QCoreApplication",
      "ZEPStrings.h"}},
    {"datetimes", R"({ "class": "Times", "file": "t", "entries": [
        { "path": "none", "type": "datetime", "default": null },
        { "path": "noon", "type": "datetime", "default": "2024-05-01T12:00:00.250+02:00" } ] })", {},
     {"#include <QtCore/QDateTime>\n", "    QDateTime noon() const;\n", "    void setNoon(const QDateTime& value);\n"},
     {"    return QDateTime();\n",
      "    return QDateTime::fromString(QStringLiteral(\"2024-05-01T12:00:00.250+02:00\"), Qt::ISODateWithMs);\n",
      "    defaults->setOwn(QStringLiteral(\"none\"), ZEPValue(dateTimeText(Times::noneDefault())));\n",
      "    write(this, QStringLiteral(\"noon\"), ZEPValue(dateTimeText(value)), value == noonDefault());\n"},
     {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SettingsCompiler, CompilerOutput, ::testing::ValuesIn(kOutputs), rowName);

// A schema with one problem (or a command line that is wrong) and what the compiler
// says: the exit code and the whole of its standard error stream.
struct ErrorRow
{
    // Names the test as in OutputRow, so it must be unique within kErrors; a name may be used
    // again in the other table, since that is another suite.
    const char* name;
    // Left empty in the rows that give `arguments`, which do not write a schema file.
    QByteArray schema;
    // In the rows, 1 goes with a problem found in the schema and 2 with a command line that is
    // wrong or names a file that cannot be read.
    int exitCode;
    // Compared in full, line ends included. A schema with several problems needs a line for each,
    // in the order in which they are reported.
    QByteArray err;
    // When this is not empty it is the whole command line, unlike OutputRow::options, which is
    // added to one. The default lets the schema rows end after `err`.
    QStringList arguments = {};
};

// Needed beside the overload for OutputRow, since gtest picks the printer by the type of the row.
void PrintTo(const ErrorRow& row, std::ostream* os)
{
    *os << row.name;
}

// A suite of its own, so one row can be run by its full name, for example
// SettingsCompiler/SchemaError.StopsWithItsMessage/not_json.
class SchemaError : public ::testing::TestWithParam<ErrorRow>
{
};

// Checks that a failing run gives its exit code, says exactly what the row expects on the error
// stream and leaves nothing else behind. For default_below_min, with a default of 100 and a "min"
// of 200, that is exit code 1, one line and no files.
TEST_P(SchemaError, StopsWithItsMessage)
{
    const ErrorRow& row = GetParam();
    // Starts with empty header and source. The branch for `arguments` fills in the run alone, so
    // for those rows the last two checks hold from the start.
    Output output;
    if (row.arguments.isEmpty()) {
        output = compile(row.schema);
    } else {
        // Runs without a schema of its own in the shared temporary folder, where relative names
        // are looked up. The row "unreadable" therefore depends on that folder having no file
        // called no-such-schema.json.
        output.run = runTool(QStringLiteral(SETTINGSC_PATH), row.arguments, QByteArray(), QDir::tempPath());
    }
    ASSERT_TRUE(output.run.finished) << output.run.error.toStdString();
    // Not an ASSERT, so that a wrong exit code is shown together with the message that goes with
    // it.
    EXPECT_EQ(output.run.exitCode, row.exitCode);
    // Equality also catches messages that follow from an earlier problem. In all_at_once the
    // default 1.5 lies below the "min" of 2 as well, yet the row expects just the complaint that
    // it is not a whole number.
    EXPECT_EQ(output.run.err.toStdString(), row.err.toStdString());
    // Problems belong on the error stream; standard output must stay empty even when the run
    // fails.
    EXPECT_TRUE(output.run.out.isEmpty());
    // compile() did pass --header and --source, so for a schema row this shows that the compiler
    // left no header text behind after finding a problem.
    EXPECT_TRUE(output.header.isEmpty());
    EXPECT_TRUE(output.source.isEmpty());
}

// A schema good but for its entries, which are `entries`.
QByteArray withEntry(const QByteArray& entries)
{
    // Joins text and checks nothing, so a caller can pass several entries with commas between
    // them, or something that is no object: withEntry("3") gives "entries": [ 3 ]. The class and
    // file around it are valid, so the messages expected concern the entries alone.
    return R"({ "class": "S", "file": "s.settings", "entries": [ )" + entries + " ] }";
}

// A macro and not a constant, because adjacent string literals are joined at compile time: SC
// "unknown key..." is one literal. Rows with several messages repeat it for each line. The command
// line rows spell out their prefix, as their messages do not name schema.json.
#define SC "zepbase-settingsc: schema.json: "

// clang-format off
const ErrorRow kErrors[] = {
    // The schema as a whole.
    {"not_json", "{ \"class\": \"S\",\n  \"file\" \"s\" }", 1, SC "line 2, column 11: missing name separator\n"},
    {"not_an_object", "[]", 1, SC "the schema must be a JSON object\n"},
    {"unknown_key", R"({ "class": "S", "file": "s", "entries": [ { "path": "a", "type": "bool" } ], "version": 2 })", 1,
     SC "unknown key \"version\"\n"},
    {"class_missing", R"({ "file": "s", "entries": [ { "path": "a", "type": "bool" } ] })", 1,
     SC "\"class\" is missing: the name of the generated class\n"},
    {"class_not_a_string", R"({ "class": 3, "file": "s", "entries": [ { "path": "a", "type": "bool" } ] })", 1,
     SC "\"class\" must be a string, not 3\n"},
    {"class_not_an_identifier", R"({ "class": "App Settings", "file": "s", "entries": [ { "path": "a", "type": "bool" } ] })",
     1, SC "\"class\" must be a C++ identifier, not \"App Settings\"\n"},
    {"class_a_keyword", R"({ "class": "namespace", "file": "s", "entries": [ { "path": "a", "type": "bool" } ] })", 1,
     SC "\"class\" must be a C++ identifier, not \"namespace\"\n"},
    {"file_missing", R"({ "class": "S", "entries": [ { "path": "a", "type": "bool" } ] })", 1,
     SC "\"file\" is missing: the settings file's name under the configuration folder\n"},
    {"file_absolute", R"({ "class": "S", "file": "/etc/s", "entries": [ { "path": "a", "type": "bool" } ] })", 1,
     SC "\"file\" must be a relative file name without \"..\", not \"/etc/s\"\n"},
    {"file_drive", R"({ "class": "S", "file": "C:s", "entries": [ { "path": "a", "type": "bool" } ] })", 1,
     SC "\"file\" must be a relative file name without \"..\", not \"C:s\"\n"},
    {"file_up", R"({ "class": "S", "file": "app/../../s", "entries": [ { "path": "a", "type": "bool" } ] })", 1,
     SC "\"file\" must be a relative file name without \"..\", not \"app/../../s\"\n"},
    {"description_not_a_string", R"({ "class": "S", "file": "s", "description": [], "entries": [ { "path": "a", "type": "bool" } ] })",
     1, SC "\"description\" must be a string, not []\n"},
    {"entries_missing", R"({ "class": "S", "file": "s" })", 1,
     SC "\"entries\" must be an array of at least one entry\n"},
    {"entries_empty", R"({ "class": "S", "file": "s", "entries": [] })", 1,
     SC "\"entries\" must be an array of at least one entry\n"},
    {"entry_not_an_object", withEntry(R"("a")"), 1, SC "entries[0]: an entry must be an object, not \"a\"\n"},

    // An entry.
    {"entry_unknown_key", withEntry(R"({ "path": "a", "type": "bool", "defualt": true })"), 1,
     SC "entries[0] (a): unknown key \"defualt\"\n"},
    {"path_missing", withEntry(R"({ "type": "bool" })"), 1, SC "entries[0]: \"path\" is missing\n"},
    {"path_empty_step", withEntry(R"({ "path": "a..b", "type": "bool" })"), 1,
     SC "entries[0] (a..b): \"path\" must be steps of letters, digits, \"_\" and \"-\" joined by \".\", not \"a..b\"\n"},
    {"path_blank", withEntry(R"({ "path": "a b", "type": "bool" })"), 1,
     SC "entries[0] (a b): \"path\" must be steps of letters, digits, \"_\" and \"-\" joined by \".\", not \"a b\"\n"},
    {"path_no_name", withEntry(R"({ "path": "3d.x", "type": "bool" })"), 1,
     SC "entries[0] (3d.x): the path gives no name that starts with a letter (\"3dX\"); give the entry a \"name\"\n"},
    {"name_not_camel_case", withEntry(R"({ "path": "a", "name": "Big", "type": "bool" })"), 1,
     SC "entries[0] (a): \"name\" must be letters and digits, the first a lower-case letter, not \"Big\"\n"},
    {"type_missing", withEntry(R"({ "path": "a" })"), 1,
     SC "entries[0] (a): \"type\" is missing: one of bool, int, int64, double, string, stringlist, datetime, enum\n"},
    {"type_unknown", withEntry(R"({ "path": "a", "type": "integer" })"), 1,
     SC "entries[0] (a): \"type\" must be one of bool, int, int64, double, string, stringlist, datetime, enum, not "
        "\"integer\"\n"},
    {"entry_description_not_a_string", withEntry(R"({ "path": "a", "type": "bool", "description": 1 })"), 1,
     SC "entries[0] (a): \"description\" must be a string, not 1\n"},
    {"translatable_not_a_string", withEntry(R"({ "path": "a", "type": "stringlist", "translatable": true })"), 1,
     SC "entries[0] (a): \"translatable\" applies to string entries only\n"},
    {"translatable_not_a_bool", withEntry(R"({ "path": "a", "type": "string", "translatable": "yes" })"), 1,
     SC "entries[0] (a): \"translatable\" must be true or false, not \"yes\"\n"},
    {"values_not_an_enum", withEntry(R"({ "path": "a", "type": "string", "values": ["x"] })"), 1,
     SC "entries[0] (a): \"values\" applies to enum entries only\n"},
    {"values_missing", withEntry(R"({ "path": "a", "type": "enum" })"), 1,
     SC "entries[0] (a): \"values\" is missing: the names an enum entry takes\n"},
    {"values_empty", withEntry(R"({ "path": "a", "type": "enum", "values": [] })"), 1,
     SC "entries[0] (a): \"values\" must be an array of names (non-empty strings without U+0000 or a lone "
        "surrogate), not []\n"},
    {"values_empty_name", withEntry(R"({ "path": "a", "type": "enum", "values": ["x", ""] })"), 1,
     SC "entries[0] (a): \"values\" must be an array of names (non-empty strings without U+0000 or a lone "
        "surrogate), not [\"x\",\"\"]\n"},
    {"values_twice", withEntry(R"({ "path": "a", "type": "enum", "values": ["x", "y", "x"] })"), 1,
     SC "entries[0] (a): \"values\" holds \"x\" twice\n"},
    {"min_not_a_number_type", withEntry(R"({ "path": "a", "type": "string", "min": 1 })"), 1,
     SC "entries[0] (a): \"min\" applies to int, int64 and double entries only\n"},
    {"max_not_whole", withEntry(R"({ "path": "a", "type": "int", "max": 1.5 })"), 1,
     SC "entries[0] (a): \"max\" must be a whole number from -2147483648 to 2147483647, not 1.5\n"},
    {"min_past_int", withEntry(R"({ "path": "a", "type": "int", "min": -2147483649 })"), 1,
     SC "entries[0] (a): \"min\" must be a whole number from -2147483648 to 2147483647, not -2147483649\n"},
    {"max_past_int64", withEntry(R"({ "path": "a", "type": "int64", "max": 9223372036854775808 })"), 1,
     SC "entries[0] (a): \"max\" must be a whole number from -9223372036854775808 to 9223372036854775807, not "
        "9223372036854776000\n"},
    {"min_not_a_number", withEntry(R"({ "path": "a", "type": "double", "min": "0" })"), 1,
     SC "entries[0] (a): \"min\" must be a number, not \"0\"\n"},
    {"min_above_max", withEntry(R"({ "path": "a", "type": "double", "min": 2.5, "max": 1 })"), 1,
     SC "entries[0] (a): \"min\" 2.5 is above \"max\" 1\n"},
    {"default_below_min", withEntry(R"({ "path": "a", "type": "int", "default": 100, "min": 200 })"), 1,
     SC "entries[0] (a): the default 100 is below \"min\" 200\n"},
    {"default_above_max", withEntry(R"({ "path": "a", "type": "int64", "max": -1 })"), 1,
     SC "entries[0] (a): the default 0 is above \"max\" -1\n"},
    {"default_bool", withEntry(R"({ "path": "a", "type": "bool", "default": 1 })"), 1,
     SC "entries[0] (a): \"default\" must be true or false, not 1\n"},
    {"default_int", withEntry(R"({ "path": "a", "type": "int", "default": "800" })"), 1,
     SC "entries[0] (a): \"default\" must be a whole number from -2147483648 to 2147483647, not \"800\"\n"},
    {"default_int64", withEntry(R"({ "path": "a", "type": "int64", "default": 1e30 })"), 1,
     SC "entries[0] (a): \"default\" must be a whole number from -9223372036854775808 to 9223372036854775807, not "
        "1e+30\n"},
    {"default_double", withEntry(R"({ "path": "a", "type": "double", "default": true })"), 1,
     SC "entries[0] (a): \"default\" must be a number, not true\n"},
    {"default_string", withEntry(R"({ "path": "a", "type": "string", "default": ["x"] })"), 1,
     SC "entries[0] (a): \"default\" must be a string without U+0000 or a lone surrogate, not [\"x\"]\n"},
    {"default_string_zero", withEntry(R"({ "path": "a", "type": "string", "default": "a\u0000b" })"), 1,
     SC "entries[0] (a): \"default\" must be a string without U+0000 or a lone surrogate, not \"a\\u0000b\"\n"},
    {"default_string_surrogate", withEntry(R"({ "path": "a", "type": "string", "default": "\ud800" })"), 1,
     SC "entries[0] (a): \"default\" must be a string without U+0000 or a lone surrogate, not \"\\ud800\"\n"},
    {"default_stringlist", withEntry(R"({ "path": "a", "type": "stringlist", "default": ["x", 2] })"), 1,
     SC "entries[0] (a): \"default\" must be an array of strings without U+0000 or a lone surrogate, not [\"x\",2]\n"},
    {"default_datetime", withEntry(R"({ "path": "a", "type": "datetime", "default": "yesterday" })"), 1,
     SC "entries[0] (a): \"default\" must be a date and time in ISO 8601 form (\"2024-05-01T12:00:00Z\") or null, "
        "not \"yesterday\"\n"},
    {"default_enum", withEntry(R"({ "path": "a", "type": "enum", "values": ["x"], "default": "y" })"), 1,
     SC "entries[0] (a): \"default\" must be one of \"values\", not \"y\"\n"},

    // Entries together.
    {"path_twice", withEntry(R"({ "path": "a", "type": "bool" }, { "path": "a", "type": "int" })"), 1,
     SC "entries[1] (a): the path is also that of entries[0] (a)\n"},
    {"path_under_a_value", withEntry(R"({ "path": "a.b.c", "type": "bool" }, { "path": "a", "type": "int" })"), 1,
     SC "entries[0] (a.b.c): the path lies under entries[1] (a), which holds a value\n"},
    {"name_a_keyword", withEntry(R"({ "path": "delete", "type": "bool" })"), 1,
     SC "entries[0] (delete): the name \"delete\" is a C++ keyword; give the entry a \"name\"\n"},
    {"name_of_qobject", withEntry(R"({ "path": "parent", "type": "bool" })"), 1,
     SC "entries[0] (parent): the member \"parent\" is one of QObject's own; give the entry a \"name\"\n"},
    {"name_of_zepsettings", withEntry(R"({ "path": "x", "name": "sync", "type": "bool" })"), 1,
     SC "entries[0] (x): the member \"sync\" is one of ZEPSettings's own; give the entry a \"name\"\n"},
    {"setter_of_zepsettings", withEntry(R"({ "path": "value", "type": "bool" })"), 1,
     SC "entries[0] (value): the member \"value\" is one of ZEPSettings's own; give the entry a \"name\"\n"},
    {"name_of_the_class", withEntry(R"({ "path": "emit_changed", "type": "bool" })"), 1,
     SC "entries[0] (emit_changed): the member \"emitChanged\" is one of the generated class's own; give the entry a "
        "\"name\"\n"},
    {"names_clash", withEntry(R"({ "path": "window.width", "type": "int" }, { "path": "window_width", "type": "int" })"), 1,
     SC "entries[1] (window_width): the member \"windowWidth\" is also made for entries[0] (window.width); give the "
        "entry a \"name\"\n"},
    {"members_clash", withEntry(R"({ "path": "zoom", "type": "double" }, { "path": "zoom-default", "type": "double" })"), 1,
     SC "entries[1] (zoom-default): the member \"zoomDefault\" is also made for entries[0] (zoom); give the entry a "
        "\"name\"\n"},
    // An entry that is no object keeps the places of the others.
    {"places_after_a_non_object",
     withEntry(R"(3, { "path": "a", "type": "bool" }, { "path": "a", "type": "bool", "x": 1 })"), 1,
     SC "entries[0]: an entry must be an object, not 3\n"
     SC "entries[2] (a): unknown key \"x\"\n"
     SC "entries[2] (a): the path is also that of entries[1] (a)\n"},
    // Every problem at once, the schema's first, then entry by entry.
    {"all_at_once", R"({ "file": "s", "entries": [
        { "path": "a", "type": "int", "default": 1.5, "min": 2, "colour": 1 },
        { "path": "a", "type": "enum", "values": ["x"] } ] })", 1,
     SC "\"class\" is missing: the name of the generated class\n"
     SC "entries[0] (a): unknown key \"colour\"\n"
     SC "entries[0] (a): \"default\" must be a whole number from -2147483648 to 2147483647, not 1.5\n"
     SC "entries[1] (a): the path is also that of entries[0] (a)\n"},

    // The command line.
    {"no_schema", {}, 2, "zepbase-settingsc: no SCHEMA given (see zepbase-settingsc --help)\n", {"--qml"}},
    {"unknown_option", {}, 2, "zepbase-settingsc: unknown option --json (see zepbase-settingsc --help)\n",
     {"--json", "s.json"}},
    {"header_alone", {}, 2, "zepbase-settingsc: --header and --source go together (see zepbase-settingsc --help)\n",
     {"--header", "S.h", "s.json"}},
    {"class_without_value", {}, 2, "zepbase-settingsc: --class takes a value (see zepbase-settingsc --help)\n",
     {"s.json", "--class"}},
    {"unreadable", {}, 2, "zepbase-settingsc: cannot read no-such-schema.json: No such file or directory\n",
     {"no-such-schema.json"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SettingsCompiler, SchemaError, ::testing::ValuesIn(kErrors), rowName);

// Without --header and --source the schema is only checked.
TEST(SettingsCompiler, ChecksWithoutWriting)
{
    // Sets up its own folder and run, since compile() passes --header and --source each time and
    // this test is about leaving them out.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("schema.json")));
    // Nothing below means anything without the schema file, and a test body returns void, so an
    // ASSERT can end it here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kFirstSchema);
    // Flushes the schema to disk before the compiler is started on it.
    file.close();
    const ToolRun run = runTool(QStringLiteral(SETTINGSC_PATH), {"schema.json"}, QByteArray(), folder.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // A valid schema is reported by the exit code alone, without a message on the error stream.
    EXPECT_TRUE(run.err.isEmpty());
    // The folder was empty before, so finding exactly the schema shows that no output was written
    // under any visible name, not just under Out.h and Out.cpp. QDir::Files leaves out folders,
    // and hidden files are not listed without QDir::Hidden.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"schema.json"});
}

} // namespace
