// zepdump: makes marshalled settings readable and writable from the command line.
// See docs/zepdump.md and `zepdump --help`.

#include "ts_p.h"
#include "zepdump_p.h"

#include <zepbase/ZEPStrings.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QLatin1String>

#include <cstdio>
#include <new>

namespace {

// Turns the command line into one conversion, with results going to the standard output, problem
// lines to the standard error stream and an ExitCode going back to the shell. The word commands
// work on the argument texts directly in main. Anything else becomes a Mode and a path, which go
// through dumpWithin to dump; there the input is read as bytes, decoded, and shown as JSON or a
// tree, or turned from JSON back into marshalled text. writeOut and writeError are the shared
// outlets, also handed to the ts command.
enum ExitCode { kOk = 0, kBadData = 1, kUsage = 2 };

// The closing lines restate the values of ExitCode, so the two have to change together.
const char kHelp[] = "Usage: zepdump [--json | --from-json] [FILE | -]\n"
                     "       zepdump encode TEXT\n"
                     "       zepdump decode TEXT\n"
                     "       zepdump encode-list [ITEM...]\n"
                     "       zepdump decode-list TEXT\n"
                     "       zepdump ts [-o OUTPUT] FILE...\n"
                     "\n"
                     "Shows a marshalled dictionary as an indented tree of key, kind and value.\n"
                     "Reads FILE, or the standard input when FILE is \"-\" or not given; one line\n"
                     "break at the end of the input is not part of the text.\n"
                     "\n"
                     "  --json        print the dictionary as JSON instead of a tree\n"
                     "  --from-json   read such JSON and print the marshalled text it stands for\n"
                     "  encode        print TEXT as one encoded string\n"
                     "  decode        print the text that the encoded string TEXT stands for\n"
                     "  encode-list   print the ITEMs as one encoded list\n"
                     "  decode-list   print the items of the encoded list TEXT, one per line\n"
                     "  ts            print the translatable values of the FILEs (lists of context,\n"
                     "                source text and disambiguation) as a Qt .ts file, or write\n"
                     "                it to OUTPUT (-o), for lupdate to merge\n"
                     "  -h, --help    print this help\n"
                     "\n"
                     "Problems in the input go to the standard error stream, one line each, with\n"
                     "the item (counted from 0) and the character offset (counted from 0).\n"
                     "Exit status: 0 when all went well; 1 when the input held problems (what reads\n"
                     "is printed all the same); 2 for a usage error or an input that cannot be read.\n";

// Writes UTF-8 whatever the locale, and by length, so a U+0000 inside the text does not end it. No
// line break is added: callers append their own.
void writeOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void writeError(const QString& line)
{
    const QByteArray bytes = (QLatin1String("zepdump: ") + line + QLatin1Char('\n')).toUtf8();
    // The two streams are buffered separately; flushing first keeps results ahead of a later
    // problem line when both go to the same terminal.
    std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int usageError(const QString& what)
{
    writeError(what + QLatin1String(" (see zepdump --help)"));
    return kUsage;
}

// Prints every problem, prefixed with `label` when there is one; kBadData if any.
int report(const QString& label, const QStringList& problems)
{
    for (const QString& problem : problems)
        writeError(label.isEmpty() ? problem : label + QLatin1String(": ") + problem);
    // Problems do not withhold the result, which callers have written by now; they just turn the
    // status from 0 to 1.
    return problems.isEmpty() ? kOk : kBadData;
}

// One problem that stops the input from being read at all.
int unreadable(const QString& label, const QString& problem)
{
    writeError(label + QLatin1String(": ") + problem);
    return kUsage;
}

// Words a type for the sentence "the JSON text is an array, not an object". The switch has no
// default, so a compiler can warn when Type gains a value.
QLatin1String jsonTypeName(zepdump::JsonValue::Type type)
{
    switch (type) {
    case zepdump::JsonValue::Type::Null:
        return QLatin1String("null");
    case zepdump::JsonValue::Type::Bool:
        return QLatin1String("a bool");
    case zepdump::JsonValue::Type::Number:
        return QLatin1String("a number");
    case zepdump::JsonValue::Type::String:
        return QLatin1String("a string");
    case zepdump::JsonValue::Type::Array:
        return QLatin1String("an array");
    case zepdump::JsonValue::Type::Object:
    case zepdump::JsonValue::Type::Absent:
        break;
    }
    return QLatin1String("an object");
}

// On false the error line has already been written, so a caller just returns its status.
bool readInput(const QString& path, QByteArray* bytes)
{
    QFile file;
    bool opened;
    if (path == QLatin1String("-")) {
        // The name "-" is taken for the standard input; a file really called that can be given as
        // "./-".
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (opened) {
        *bytes = file.readAll();
        // readAll has no failure result of its own, so a read that breaks off midway shows up here
        // and is not taken for a short input.
        opened = file.error() == QFileDevice::NoError;
    }
    if (!opened) {
        writeError(QLatin1String("cannot read ") + zepdump::quoted(path) + QLatin1String(": ") + file.errorString());
        return false;
    }
    // Takes off one break at most: "a\r\n" loses two bytes, while "a\n\n" loses one and keeps the
    // other.
    if (bytes->endsWith('\n'))
        bytes->chop(bytes->endsWith("\r\n") ? 2 : 1);
    return true;
}

// Tree is also what main takes as "no mode option seen yet".
enum class Mode { Tree, Json, FromJson };

int dump(Mode mode, const QString& path)
{
    QByteArray bytes;
    if (!readInput(path, &bytes))
        return kUsage;
    const QString label = path == QLatin1String("-") ? QStringLiteral("<stdin>") : path;

    if (mode == Mode::FromJson) {
        zepdump::JsonValue json;
        QString problem;
        if (!zepdump::readJson(bytes, &json, &problem))
            return unreadable(label, problem);
        if (json.type != zepdump::JsonValue::Type::Object)
            return unreadable(
                label, QLatin1String("the JSON text is ") + jsonTypeName(json.type) + QLatin1String(", not an object"));
        QString text;
        QStringList problems;
        // False means there is no text to print, and the first problem explains why. On true there
        // may still be problems, reported after the text with status 1.
        if (!zepdump::fromJson(json, bytes.size(), &text, &problems))
            return unreadable(label, problems.value(0));
        writeOut(text + QLatin1Char('\n'));
        return report(label, problems);
    }

    // The bytes go once the text is made: the text is what is read, twice or three
    // times (see writeTree), and nothing in proportion to it is kept beside it.
    const bool utf8 = zepdump::isUtf8(bytes);
    // Malformed bytes turn into U+FFFD here and can then not be told from a U+FFFD in the input,
    // which is why validity is taken from the bytes beforehand.
    const QString text = zepdump::utf8ToString(bytes);
    bytes = QByteArray();

    bool sawProblem = false;
    if (mode == Mode::Json) {
        QByteArray json
            = QJsonDocument(zepdump::toJson(zepdump::readEntries(text, &sawProblem))).toJson(QJsonDocument::Indented);
        // Some JSON readers (Qt's among them) drop a byte-order mark written as it
        // stands, even inside a string; as an escape every reader keeps it. JSON text
        // has one only inside strings.
        json.replace("\xef\xbb\xbf", "\\ufeff");
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    } else {
        // The end of this block destroys `out`, which flushes its buffered lines before the
        // problem lines below are written.
        zepdump::Output out;
        sawProblem = zepdump::writeTree(text, out);
    }
    // Counts the lines written, the UTF-8 one included, so malformed bytes alone are enough for
    // kBadData.
    qsizetype count = 0;
    if (!utf8) {
        writeError(label + QLatin1String(": the text is not valid UTF-8; malformed bytes read as U+FFFD"));
        ++count;
    }
    // Read once more, for the problems' lines, only when there are any.
    if (sawProblem) {
        count += zepdump::reportProblems(
            text, [&label](const QString& problem) { writeError(label + QLatin1String(": ") + problem); });
    }
    return count > 0 ? kBadData : kOk;
}

// An input, or what it takes to read it, that does not fit in memory: one line, as for
// any input that cannot be read.
int dumpWithin(Mode mode, const QString& path)
{
    try {
        return dump(mode, path);
    } catch (const std::bad_alloc&) {
        // Unwinding has already destroyed dump's locals, the input text among them, which leaves
        // room for building the message. Tree lines still buffered in Output were written by its
        // destructor.
        std::fflush(stdout);
        const QString label = path == QLatin1String("-") ? QStringLiteral("<stdin>") : path;
        writeError(label + QLatin1String(": not enough memory to read the input"));
        return kUsage;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the first library call, so that no library message mixes with the tool's own
    // lines.
    zepdump::captureLibraryLog();
    // A leading byte-order mark of an argument is a character of its text (Qt 5's
    // decoder would drop it).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(zepdump::utf8ToString(QByteArray(argv[i])));

    // value(0) gives an empty string when there are no arguments, which matches no command and
    // falls through to reading the standard input as a tree.
    const QString command = args.value(0);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (command == QLatin1String("encode") || command == QLatin1String("decode")
        || command == QLatin1String("decode-list")) {
        // The count includes the command itself. An empty TEXT given as "" still counts as an
        // argument.
        if (args.size() != 2)
            return usageError(command + QLatin1String(" takes exactly one TEXT"));
        const QString text = args.at(1);
        if (command == QLatin1String("encode")) {
            writeOut(marshalString(text) + QLatin1Char('\n'));
            return kOk;
        }
        if (command == QLatin1String("decode")) {
            writeOut(unmarshalString(text) + QLatin1Char('\n'));
            // The decoded text is printed first and the same encoded text is then checked
            // separately, since unmarshalString returns the text alone.
            return report(QString(), zepdump::checkEncodedString(text));
        }
        // Items are written as they are, so one that holds a line break takes up several lines.
        for (const QString& item : unmarshalStringList(text))
            writeOut(item + QLatin1Char('\n'));
        return report(QString(), zepdump::checkEncodedList(text));
    }
    if (command == QLatin1String("ts"))
        return zepdump::writeTranslationSource(args.mid(1), writeOut, writeError);
    if (command == QLatin1String("encode-list")) {
        writeOut(marshalStringList(args.mid(1)) + QLatin1Char('\n'));
        return kOk;
    }

    Mode mode = Mode::Tree;
    QString path;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--json") || arg == QLatin1String("--from-json")) {
            // Any second mode option ends here, a repeated --json as well, because mode has
            // already left Tree.
            if (mode != Mode::Tree)
                return usageError(QStringLiteral("--json and --from-json go one at a time"));
            mode = arg == QLatin1String("--json") ? Mode::Json : Mode::FromJson;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return usageError(QLatin1String("unknown option ") + zepdump::quoted(arg));
        } else if (!path.isNull()) {
            // path stays null until a FILE is seen, so isNull tells "none yet" from an argument
            // that is empty.
            return usageError(QStringLiteral("one FILE at a time"));
        } else {
            path = arg;
        }
    }
    return dumpWithin(mode, path.isNull() ? QStringLiteral("-") : path);
}
