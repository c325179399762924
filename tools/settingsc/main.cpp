// zepbase-settingsc: the typed settings class of a JSON schema, as a header and a
// source. See docs/schema.md and `zepbase-settingsc --help`.

#include "settingsc_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLatin1String>
#include <QtCore/QSaveFile>

#include <cstdio>

namespace {

// Exit statuses shared by main and its helpers. Command-line mistakes and files that cannot be
// opened or written both end in kUsage, while kBadSchema is kept for a schema that was read but
// rejected, so a calling build script can tell the two apart.
enum ExitCode { kOk = 0, kBadSchema = 1, kUsage = 2 };

const char kHelp[] = "Usage: zepbase-settingsc [--class NAME] [--qml] [--header FILE --source FILE] SCHEMA\n"
                     "\n"
                     "Reads the JSON schema SCHEMA and writes the typed settings class it describes:\n"
                     "the header to the --header FILE, the source to the --source FILE. Without them,\n"
                     "only checks the schema.\n"
                     "\n"
                     "  --class NAME   the class's name, in place of the schema's \"class\"\n"
                     "  --qml          also registration with a QML engine (the source then needs Qt Qml)\n"
                     "  -h, --help     print this help\n"
                     "\n"
                     "Problems in the schema go to the standard error stream, one line each, with the\n"
                     "entry they are in (entries[N], counted from 0, and its path).\n"
                     "Exit status: 0 when all went well; 1 when the schema has problems (nothing is\n"
                     "written then); 2 for a usage error or a file that cannot be read or written.\n";

// Builds the whole line first and writes it with one fwrite call, in UTF-8. The newline is added
// here, so callers pass text without one.
void writeError(const QString& line)
{
    const QByteArray bytes = (QLatin1String("zepbase-settingsc: ") + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Returns the exit status as well as printing, so that main can report and leave in a single
// return statement.
int usageError(const QString& what)
{
    writeError(what + QLatin1String(" (see zepbase-settingsc --help)"));
    return kUsage;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile collects the bytes in a temporary file and replaces path only in commit(). If
    // open, write or commit fails, the && chain stops and an existing file at path keeps its old
    // content.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    writeError(QLatin1String("cannot write ") + path + QLatin1String(": ") + file.errorString());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    QString className;
    QString header;
    QString source;
    QString schemaPath;
    settingsc::Options options;
    // Arguments are handled strictly in order: --help wins only if no earlier argument was in
    // error, and a repeated option keeps its last value.
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kHelp, stdout);
            return kOk;
        }
        if (arg == QLatin1String("--qml")) {
            options.qml = true;
        } else if (arg == QLatin1String("--class") || arg == QLatin1String("--header")
                   || arg == QLatin1String("--source")) {
            if (i + 1 == args.size())
                return usageError(arg + QLatin1String(" takes a value"));
            // A reference, so the assignment below lands in the chosen variable. Advancing i does
            // not change arg, which still names the option in the error message.
            QString& value = arg == QLatin1String("--class") ? className
                : arg == QLatin1String("--header")           ? header
                                                             : source;
            // The next argument is taken as it stands, even with a leading dash: "--header --qml"
            // sets the header path to "--qml" and leaves options.qml alone.
            value = args.at(++i);
            if (value.isEmpty())
                return usageError(arg + QLatin1String(" takes a value that is not empty"));
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usageError(QLatin1String("unknown option ") + arg);
        } else if (!schemaPath.isEmpty()) {
            return usageError(QStringLiteral("one SCHEMA at a time"));
        } else {
            schemaPath = arg;
        }
    }
    if (schemaPath.isEmpty())
        return usageError(QStringLiteral("no SCHEMA given"));
    // Empty means "not given" here, which holds because the loop rejects empty values.
    if (header.isEmpty() != source.isEmpty())
        return usageError(QStringLiteral("--header and --source go together"));

    QFile file(schemaPath);
    if (!file.open(QIODevice::ReadOnly)) {
        writeError(QLatin1String("cannot read ") + schemaPath + QLatin1String(": ") + file.errorString());
        return kUsage;
    }
    const QByteArray json = file.readAll();

    settingsc::Schema schema;
    QStringList problems;
    // className is still empty when --class was not used.
    if (!settingsc::readSchema(json, className, &schema, &problems)) {
        for (const QString& problem : problems)
            writeError(schemaPath + QLatin1String(": ") + problem);
        return kBadSchema;
    }
    // With no output paths this was only a check. Testing header alone is enough, since both paths
    // are set or neither is.
    if (header.isEmpty())
        return kOk;
    // Only the file name is passed on, without directories: "conf/app.json" becomes "app.json".
    options.schemaName = QFileInfo(schemaPath).fileName();
    if (!writeFile(header, settingsc::generateHeader(schema, options))
        || !writeFile(source, settingsc::generateSource(schema, options)))
        return kUsage;
    return kOk;
}
