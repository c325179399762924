// zepdump internals, not API.
//
// The tool reads dictionary texts through the library's own reader
// (src/marshalling/ZEPTextReader_p.h, reached through the internal library), so every
// decision about what a text means is the library's; the tool only shows it: the
// tree, the JSON form, and every problem with its place.
#ifndef ZEPDUMP_P_H
#define ZEPDUMP_P_H

#include <zepbase/ZEPValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QLatin1String>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <functional>

#include <vector>

namespace zepdump {

// Nesting deeper than this many levels (the outermost dictionary is level 1) is
// reported and not read.
const int kMaxDepth = 256;

// Character offsets (code points, counted from 0) of the units of a text: a surrogate
// pair is one character. Kept as one count for every block of units, so that it costs
// next to nothing beside the text.
class CharacterOffsets
{
public:
    explicit CharacterOffsets(const QString& text);
    qsizetype of(qsizetype unit) const;

private:
    static constexpr qsizetype kBlock = 4096;
    const QString& m_text;
    // Pairs that end before each block.
    std::vector<qsizetype> m_pairsBefore;
};

// The kinds as the tool names them. The first ten are eValueType in order; the last
// three are value texts that the library does not read back (it reads eNull).
enum class Kind {
    Null,
    Empty,
    Bool,
    Long,
    Double,
    Object,
    Pointer,
    String,
    Dictionary,
    StringList,
    Unknown,
};

// "null", "empty", "bool", "long", "double", "object", "pointer", "string",
// "dictionary", "stringList", "unreadable".
QString kindName(Kind kind);
// The kind a name stands for; false when the name is none of kindName's.
bool kindFromName(const QString& name, Kind* kind);

// One key=value item of a dictionary text, as read.
struct Entry
{
    QString key;
    // Everything after the key and its "=", as written: what --from-json must
    // write back to reproduce the item. Not kept for a dictionary that reproduces it,
    // nor inside an entry that carries its text as "raw".
    QString written;
    Kind kind = Kind::Null;
    // The value as the library reads it (eNull for Dictionary and the unreadable
    // kinds; for Object the decoded string form is kept in `text`).
    ZEPValue value;
    // Object: the decoded string form after the tag.
    QString text;
    // StringList: how many items unmarshalStringList gives, the items themselves for the
    // JSON form, and whether the held text was an encoded list at all.
    qsizetype itemCount = 0;
    QStringList items;
    bool heldList = true;
    // Dictionary: the nested items, in text order.
    QVector<Entry> children;
    // A later item of the same dictionary text has the same key and replaces this one.
    bool replaced = false;
    // A bad escape or a zero byte cut the value short.
    bool cutShort = false;
    // Dictionary: whether its items, written back in key order and encoded, give
    // `written` (then `written` is not kept), and whether an entry around it carries its
    // text already, so that this one needs no "raw" of its own.
    bool reproducible = true;
    bool insideRaw = false;
};

// Reads a dictionary text into its entries, for the JSON form. Nothing is reported
// (reportProblems says what is wrong); `*sawProblem` says whether there is anything
// to report.
QVector<Entry> readEntries(const QString& text, bool* sawProblem);

// Writes each line of text to the standard output, in blocks.
class Output
{
public:
    ~Output();
    void line(const QString& text);
    void flush();

private:
    QByteArray m_buffer;
};

// Writes the indented tree of a dictionary text to `out`, one line per item and list
// item, as the text is read; true when the text holds a problem (see reportProblems).
bool writeTree(const QString& text, Output& out);

// Reads a dictionary text for its problems and hands each to `each` as one line
// without the "zepdump: " prefix: where it is (the item's index path, 0-based, its key
// and the character offset of the problem in the text) and what it is. Returns how
// many there were.
qsizetype reportProblems(const QString& text, const std::function<void(const QString&)>& each);

// The problems of a single encoded string (`decode`), with offsets into `encoded`.
QStringList checkEncodedString(const QString& encoded);
// The problems of an encoded list (`decode-list`): bad escapes per item, or that the
// text is not an encoded list at all.
QStringList checkEncodedList(const QString& encoded);

// The JSON form of a dictionary read by readEntries. Where the compact form would
// not give the written text back, the entry carries it under "raw".
QJsonObject toJson(const QVector<Entry>& entries);
// JSON nested deeper than the library's readers read (zepformat::kMaxNesting, the
// outermost object being level 1) is not read.

struct JsonMember;

// A JSON value as readJson reads it. A number keeps whether it was written as a whole
// number (no fraction, no exponent), which is what makes it a long or a double.
struct JsonValue
{
    enum class Type { Absent, Null, Bool, Number, String, Array, Object };
    Type type = Type::Absent;
    bool boolean = false;
    // Number: written without a fraction or an exponent.
    bool integer = false;
    // Number: the nearest double, or an infinity past the largest one.
    double number = 0;
    QString string;
    // Array: the items (with empty keys). Object: the members sorted by key (UTF-16
    // code units), one per key, the last of those written with the same key.
    std::vector<JsonMember> children;

    // The object's member named `key`, or nullptr.
    const JsonValue* member(QLatin1String key) const;
};

struct JsonMember
{
    QString key;
    JsonValue value;
};

// Reads one JSON text (RFC 8259, UTF-8, with or without a leading byte-order mark)
// into `value`. False for anything the grammar does not allow and for nesting past
// zepformat::kMaxNesting, with `problem` set to one line: "offset <n>: " (in characters) and
// what is wrong.
bool readJson(const QByteArray& bytes, JsonValue* value, QString* problem);

// The dictionary text for a JSON object made by toJson (or by hand). Entries that do
// not convert are skipped, each with one line in `problems`. False, with no text and
// `problems` holding the one line why, when the text would grow out of proportion to
// the JSON it comes from (`inputSize` bytes): nesting lengthens the escapes below it.
bool fromJson(const JsonValue& object, qsizetype inputSize, QString* text, QStringList* problems);

// `text` in double quotes with backslash escapes for quotes, backslashes and control
// characters, as JSON writes strings.
QString quoted(const QString& text);

// Installs a Qt message handler that drops the library's log lines: what they say is
// reported with its place instead.
void captureLibraryLog();

// QString::fromUtf8 of all the bytes (a NUL byte included) that keeps a leading
// byte-order mark (Qt 5 drops it).
QString utf8ToString(const QByteArray& bytes);
// Whether the bytes are well-formed UTF-8, so that utf8ToString gives them back
// exactly when written as UTF-8.
bool isUtf8(const QByteArray& bytes);

} // namespace zepdump

#endif // ZEPDUMP_P_H
