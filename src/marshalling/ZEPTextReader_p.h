// Internal, not API.
//
// The one reader of the value and dictionary text format (foundation/ZEPTextFormat_p.h,
// docs/format.md). It walks a text item by item with an explicit list of the open
// levels of nesting, so no depth of nesting is ever on the call stack, and hands what
// it reads to a sink: the library's sink builds ZEPDictionary objects
// (ZEPValueReader.cpp), zepdump's shows the text. Every decision about what a text
// means is made here, once.
//
// Memory: a nested dictionary's text is decoded into one of two buffers that the
// reader keeps for the whole read, at their start. The levels decoded take the
// buffers in turn, so that level n's text overwrites only what level n - 2 has read
// already: level n - 2's text is still needed from the end of its current item on,
// and level n is never longer than the body it came from, which lies before that
// end. So however deep the nesting, a read holds the text it was given, two buffers
// no longer than that, and what it builds.
//
// Problems: a sink that wants them (ZEPParseError, zepdump) is told each one with its
// offset in the text that was passed in. A level's positions are mapped back through
// the levels above by a position map of each open level (PositionMap), made from the
// text the level was decoded from: for a sink that wants every problem before that
// text is overwritten, for one that wants only the first when it comes, from the
// input, decoding the open items again.

#ifndef ZEPBASE_ZEPTEXTREADER_P_H
#define ZEPBASE_ZEPTEXTREADER_P_H

#include "ZEPStringCoding_p.h"
#include "foundation/ZEPTextFormat_p.h"

#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <memory>
#include <string>
#include <vector>

namespace zepreader {

// Maps the positions of a decoded text to those of the text it was decoded from:
// literal runs, where one unit stands for one, and tokens (an escape, a character of
// several escapes) that stand for one or two units each. Kept compact, a few bytes
// per token, since one is alive for every open level.
class PositionMap
{
public:
    void clear();
    // `literals` units that stand for themselves, then `decodedWidth` units written as
    // `sourceWidth` units (an escape: 1 and 3).
    void add(qsizetype literals, qsizetype decodedWidth, qsizetype sourceWidth);
    // The position in the source of decoded position `decoded`: where the literal or
    // the token that gave it starts; past the last token, the literals go on.
    qsizetype sourceOf(qsizetype decoded) const;

private:
    struct Mark
    {
        qsizetype decoded;
        qsizetype source;
        qsizetype at;
    };
    // Every so many tokens, where they start in both texts and in the stream.
    static constexpr qsizetype kMarkEvery = 64;

    // (A string, not a vector: no instantiation of a standard template of its own goes
    // into the library's exports.)
    std::string m_stream;
    std::vector<Mark> m_marks;
    qsizetype m_tokens = 0;
    qsizetype m_decoded = 0;
    qsizetype m_source = 0;
};

// The position map of a text decoded from `source` to `decodedLength` units, with the
// decoder's notes: exact for text that decoded straight from UTF-16, the nearest that
// can be given for text decoded from its bytes.
void buildPositionMap(PositionMap& map, QStringView source, qsizetype decodedLength, bool fromBytes);

// A value text as read: everything but a nested dictionary, which the reader opens
// as a level of its own.
struct ParsedValue
{
    eValueType type = eNull;
    bool flag = false;
    qint32 number = 0;
    double real = 0.0;
    // eString: the string. A list ("j"): the held list text, decoded only for a sink
    // that wants every problem (the library's sinks make the value from the value
    // text). A kind that does not read back: its decoded text, for a sink that wants
    // problems.
    QString text;
    bool isList = false;
    // A kind letter that reads as no value ("f", "g", or none of "a" to "j"): eNull,
    // logged.
    bool noKind = false;
    // A dictionary nested deeper than the reader follows: eNull, logged.
    bool tooDeep = false;
    // A bad escape or a zero byte ended the decoded text early.
    bool cutShort = false;
};

// Puts what `parsed` holds into `slot`, replacing what it held: eNull for what is
// not a plain value (a list is made from its value text by ZEPValue::unmarshal).
void store(ZEPValue& slot, ParsedValue& parsed);

// One item on the way from the outermost dictionary to a problem: its index in its
// dictionary text (from 0) and its key, or null for an item without one.
struct PathStep
{
    qsizetype index;
    const QString* key;
};

struct ReadProblem
{
    ZEPParseError::Kind kind = ZEPParseError::NoError;
    // In the text given to the reader, in UTF-16 units from 0.
    qsizetype offset = -1;
    // The items from the outermost in; the last holds the problem (for NotAnItem and
    // EmptyItem it is the item itself, without a key).
    const PathStep* path = nullptr;
    int pathLength = 0;
    // Inside an item of a string list: that item's index, else -1.
    qsizetype listItem = -1;
    // BadEscape: the escape's characters after its "!"; NotAnItem: the item's text;
    // UnknownTag: the kind letter. Valid during the call only.
    QStringView detail;
};

// An item of a dictionary text as the sinks see it; the views are valid during the
// call only.
struct ItemText
{
    const QString& key;
    bool keyHasDot;
    // After the first "=", without a "=" that closes the item ("k=v=" is read as
    // "k=v").
    QStringView valueText;
    // Everything after the first "=", as written.
    QStringView written;
};

// What the reader hands its reading to. Levels count from 0, the outermost
// dictionary; a nested dictionary of level n is level n + 1.
class ReaderSink
{
public:
    virtual ~ReaderSink();

    // Whether problems are looked for and reported. Asked again after each one.
    virtual bool wantsProblems() const { return false; }
    // A sink that wants only the first problem spares the reader the work of being
    // ready to place every one: it places the first when it comes.
    virtual bool wantsFirstProblemOnly() const { return false; }
    // A sink that does not want the places of its problems (ReadProblem::offset is
    // then -1) spares the reader the work of placing them.
    virtual bool wantsPlaces() const { return true; }
    // The kinds of problem wanted, one bit (1 << kind) each; the others are not looked
    // for where that costs a reading of their own (a text that decoded cleanly is
    // looked over for characters encoded text does not hold only when Unescaped or
    // ShortEscape is wanted).
    virtual quint32 wantedKinds() const { return ~0u; }
    virtual void problem(const ReadProblem& problem);

    // The level of the dictionary that a value stored under `key` at `level` lands
    // in: `level` unless a key path walks into nested dictionaries.
    virtual int landingLevel(int level, const QString& key, bool keyHasDot);

    // The item of `level` holds a nested dictionary, read next as level + 1: its value
    // text is "i" and the encoded text, `text` the decoded text (valid during the call).
    virtual void openDictionary(int level, const ItemText& item, QStringView text) = 0;
    // The nested dictionary at `level` (at least 1) has been read.
    virtual void closeDictionary(int level) = 0;
    // Any other value of an item of `level`. `parsed` may be moved from.
    virtual void value(int level, const ItemText& item, ParsedValue& parsed) = 0;
};

// A value text that is not a dictionary, as ZEPValue::unmarshal reads it, without a
// sink: nothing is reported (but logged as always).
ParsedValue readValue(QStringView valueText);

// One read, of one text: construct, call one of the read functions once.
class TextReader
{
public:
    // `maxDepth`: the deepest level read, the outermost counted as 1; a key path that
    // walks into nested dictionaries counts their levels too.
    explicit TextReader(ReaderSink& sink, int maxDepth = zepformat::kMaxNesting);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // A dictionary text, the outermost dictionary being level 0.
    void readDictionary(QStringView text);
    // The dictionary of a value text "i<encoded dictionary text>" as level 0; offsets
    // count in `valueText`.
    void readValueDictionary(QStringView valueText);
    // One item "key=value" into level 0, the whole text being the item (a "," in it is
    // text); false when it is not an item.
    bool readItem(QStringView item);
    // A value text that is not a dictionary ("i" goes to readValueDictionary), as
    // ZEPValue::unmarshal reads it.
    ParsedValue readValue(QStringView valueText);

    // For the value parser: whether problems are wanted now, and the reports, each at
    // a position in the innermost open level's text (or in the value text read by
    // readValue). Each does nothing once the sink wants no more.
    bool reporting() const;
    bool firstProblemOnly() const;
    void report(ZEPParseError::Kind kind, qsizetype at, QStringView detail = QStringView(), qsizetype listItem = -1);
    // The problems of an encoded text that starts at `encodedAt`.
    void reportDecoding(QStringView encoded, qsizetype encodedAt, const zepcoding::DecodeNotes& notes,
                        qsizetype listItem);
    // BadList for a held list text `held` that is not an encoded list, else the
    // problems of its items; `body` is what `held` was decoded from, at `bodyAt`.
    void checkList(QStringView held, QStringView body, qsizetype bodyAt, qsizetype valueAt,
                   const zepcoding::DecodeNotes& bodyNotes);

private:
    // An open dictionary text.
    struct Level
    {
        const char16_t* text = nullptr;
        const char16_t* end = nullptr;
        const char16_t* next = nullptr;
        // How many items have been taken, and the index and key of the one whose nested
        // dictionary is open below this level.
        qsizetype items = 0;
        qsizetype openIndex = -1;
        QString openKey;

        // Where the text was decoded from: `source`, which starts at `sourceAt` in the
        // text of the level above (for the dictionary of a value text, in that text).
        // The map is made when it is first needed; for a sink that wants every problem
        // at the latest before the source is overwritten, else (sourceIntact false)
        // from the source made again (sourceFromInput).
        bool decoded = false;
        bool mapped = false;
        bool fromBytes = false;
        bool sourceIntact = true;
        qsizetype sourceAt = 0;
        QStringView source;
        // Made only when a problem is to be placed (or made ahead, see above).
        std::unique_ptr<PositionMap> map;
    };

    void run();
    bool takeItem(Level& level, const char16_t* begin, const char16_t* end, bool commaEnds);
    void openNested(QString& key, bool keyHasDot, const char16_t* valueStart, const char16_t* valueEnd,
                    const char16_t* itemEnd);
    // A level of text given as it is (the outermost of a dictionary text), or decoded
    // into the buffer of `level` from `body`, which starts at `bodyAt` in the text
    // around it; the body's problems reported.
    Level givenLevel(QStringView text);
    Level decodedLevel(int level, QStringView body, qsizetype bodyAt);
    ParsedValue parse(QStringView valueText, qsizetype valueAt);
    qsizetype inputOffset(qsizetype at);
    void ensureMap(int level);
    void mapFromInput(int level);
    char16_t* buffer(int level, qsizetype units);

    ReaderSink& m_sink;
    const int m_maxDepth;
    bool m_reporting;
    const bool m_firstOnly;
    const bool m_places;
    const quint32 m_kinds;
    // The open levels, the outermost first; most texts nest a few levels, which fit
    // without a block of their own.
    QVarLengthArray<Level, 8> m_levels;
    // The item being taken at the innermost level, for the path of its problems.
    bool m_inItem = false;
    qsizetype m_itemIndex = -1;
    const QString* m_itemKey = nullptr;
    // The first level decoded into a buffer: 1 for a dictionary text, 0 for the
    // dictionary of a value text.
    int m_firstDecoded = 1;
    std::unique_ptr<char16_t[]> m_buffers[2];
    qsizetype m_bufferSizes[2] = {0, 0};
};

} // namespace zepreader

#endif // ZEPBASE_ZEPTEXTREADER_P_H
