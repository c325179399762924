// Internal, not API.
//
// The one reader of dictionary texts (docs/format.md): it walks the items and the
// levels of nesting, with a list of its own rather than the call stack, and hands what
// it reads to a sink (ZEPValueReader.cpp builds dictionaries, zepdump shows the text).
//
// The levels' decoded texts take two buffers in turn, level n overwriting level n - 2,
// so a read holds the text, two buffers no longer than it and what it builds. A
// problem is placed in the text passed in through each level's position map, made as
// the level is decoded, or for the first problem alone when it comes.

#ifndef ZEPBASE_ZEPTEXTREADER_P_H
#define ZEPBASE_ZEPTEXTREADER_P_H

#include "ZEPDecodeObservers_p.h"
#include "ZEPValueParser_p.h"
#include "foundation/ZEPTextFormat_p.h"

#include <zepbase/ZEPParseError.h>

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <memory>

namespace zepreader {

// What a reading reports.
struct ReadOptions
{
    enum class Problems { None, First, Every };
    Problems problems = Problems::None;
    // Without places, ReadProblem::offset is -1 and no position map is made.
    bool places = true;
    // The deepest level read, the outermost counted as 1; a key path that walks into
    // nested dictionaries counts their levels too.
    int maxDepth = zepformat::kMaxNesting;
};

// One item on the way from the outermost dictionary to a problem: its index in its
// dictionary text (from 0) and its key, or null for an item without one.
struct PathStep
{
    qsizetype index;
    const QString* key;
};

// A problem as the sink is told it; the views and the path are valid during the call.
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
    // UnknownTag: the kind letter.
    QStringView detail;
};

// An item of a dictionary text; the views are valid during the call.
struct ItemText
{
    const QString& key;
    bool keyHasDot;
    // After the first "=", without a "=" that closes the item ("k=v=" is read as "k=v").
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

    // A problem, as the reading's options ask for them.
    virtual void problem(const ReadProblem& problem);
    // The level of the dictionary that a value stored under `key` at `level` lands
    // in: `level` unless a key path walks into nested dictionaries.
    virtual int landingLevel(int level, const QString& key, bool keyHasDot);
    // The item of `level` holds a nested dictionary, read next as level + 1: `text` is
    // its decoded text, `cutShort` whether a bad escape or a zero byte ended it early.
    virtual void openDictionary(int level, const ItemText& item, QStringView text, bool cutShort) = 0;
    // The nested dictionary at `level` (at least 1) has been read.
    virtual void closeDictionary(int level) = 0;
    // Any other value of an item of `level`. `parsed` may be moved from.
    virtual void value(int level, const ItemText& item, ParsedValue& parsed) = 0;
};

// One read, of one text: construct, call one of the read functions once.
class TextReader final : private ProblemTarget
{
public:
    explicit TextReader(ReaderSink& sink, const ReadOptions& options = ReadOptions());
    ~TextReader() override;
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

        // Where a decoded level's text came from: `source`, which starts at `sourceAt`
        // in the text of the level above (for the dictionary of a value text, in that
        // text). `sourceIntact` turns false once the level two above is overwritten.
        bool decoded = false;
        bool sourceIntact = true;
        qsizetype sourceAt = 0;
        QStringView source;
        // Its position map, once made.
        std::unique_ptr<PositionMap> map;
    };

    // A problem at `at` of the innermost open level's text.
    void report(ZEPParseError::Kind kind, qsizetype at, QStringView detail, qsizetype listItem) override;

    void run();
    bool takeItem(Level& level, const char16_t* begin, const char16_t* end, bool commaEnds);
    void openNested(QString& key, bool keyHasDot, const char16_t* valueStart, const char16_t* valueEnd,
                    const char16_t* itemEnd);
    // A level of text given as it is (the outermost of a dictionary text), or decoded
    // into the buffer of `level` from `body`, which starts at `bodyAt` in the text
    // around it, with the body's problems reported.
    Level givenLevel(QStringView text);
    Level decodedLevel(int level, QStringView body, qsizetype bodyAt, bool& cutShort);
    qsizetype inputOffset(qsizetype at);
    void mapFromInput(int level);
    char16_t* buffer(int level, qsizetype units);

    ReaderSink& m_sink;
    const ReadOptions m_options;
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
