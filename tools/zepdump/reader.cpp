// How zepdump reads: through the library's text reader, with sinks of its own for the
// JSON entries and for the problem lines (the tree's is in tree.cpp).

#include "reading_p.h"

#include "foundation/ZEPTextFormat_p.h"
#include "foundation/ZEPUtf8_p.h"
#include "marshalling/ZEPStringCoding_p.h"

#include <zepbase/ZEPStrings.h>

#include <QtCore/QLatin1String>

#include <cstdio>

namespace zepdump {

namespace {

// Feeds marshalled text to the library's TextReader and turns its callbacks into what the tool
// needs. readEntries drives EntriesBuilder, which grows a tree of Entry values for the JSON form;
// reportProblems drives ProblemLines, which words one line per problem. Both readings go through
// readingOptions and so stop at the same depth. The check functions for single strings and lists
// bypass the reader and decode directly. The rest is shared with the other sources: item entries,
// character offsets, kind names, quoting, UTF-8 and buffered output.
QLatin1String L(const char* text)
{
    return QLatin1String(text);
}

// Whether a dictionary text is its items exactly as the library writes them back:
// every item key=value, the keys strictly in order, no "," at the end.
bool itemsInWrittenOrder(QStringView text)
{
    if (text.isEmpty())
        return true;
    // Caught up front because the loop would otherwise meet an empty last item.
    if (text.endsWith(QLatin1Char(',')))
        return false;
    QStringView previous;
    bool first = true;
    qsizetype start = 0;
    // After the last item start is size + 1, which ends the loop: in "a=1,b=2" the items end at 3
    // and 7, and start becomes 8.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char(','), start);
        if (end < 0)
            end = text.size();
        const QStringView item = text.mid(start, end - start);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Fails an item with no "=" and one with nothing after it: in "k=" equals is 1 and the
        // size is 2.
        if (equals < 0 || equals + 1 >= item.size())
            return false;
        const qsizetype second = item.indexOf(QLatin1Char('='), equals + 1);
        // A second "=" passes as the last character of the item and nowhere else: "k=x=" passes,
        // "k=x=y" does not.
        if (second >= 0 && second != item.size() - 1)
            return false;
        const QStringView key = item.left(equals);
        // The comparison is strict, so a repeated key fails just as one out of order does.
        if (!first && !(previous < key))
            return false;
        previous = key;
        first = false;
        start = end + 1;
    }
    return true;
}

// Whether `encoded` is exactly what the writer writes for `decoded`, the text it
// decodes to; `again` is room for that writing, kept from one call to the next.
bool isWrittenAs(QStringView decoded, QStringView encoded, QString& again)
{
    // appendEncoded adds to what the string holds, so the previous call's text has to go first.
    again.resize(0);
    zepcoding::appendEncoded(again, decoded);
    return again == encoded;
}

// Collects the entries of a dictionary text for the JSON form.
class EntriesBuilder final : public zepreader::ReaderSink
{
public:
    // The bottom of m_open is the caller's vector, level 0, and it stays there for the whole
    // reading.
    explicit EntriesBuilder(QVector<Entry>* entries) { m_open.push_back({entries, false}); }

    void problem(const zepreader::ReadProblem& problem) override
    {
        // The level of the item being read is one less than the open count: with just the root
        // open it is 0, and CutShort then looks for a path of length 1.
        m_cut.note(problem, int(m_open.size()) - 1);
        sawProblem = true;
    }

    bool sawProblem = false;

    void openDictionary(int, const zepreader::ItemText& item, QStringView text, bool) override
    {
        Entry entry;
        entry.key = item.key;
        entry.kind = Kind::Dictionary;
        // Taken before any child is read; otherwise the mark of this item would land on its first
        // child.
        entry.cutShort = m_cut.take();
        entry.insideRaw = m_open.back().insideRaw;
        // A dictionary is reproducible when its items are in written order and encoding them again
        // gives the same text. mid(1) skips the kind letter. The encoding comes last because it is
        // the costly test.
        entry.reproducible = item.written.size() == item.valueText.size() && itemsInWrittenOrder(text)
            && isWrittenAs(text, item.valueText.mid(1), m_encoded);
        // The raw text is kept at the outermost dictionary that needs it. Those inside are covered
        // by it, so a deep nest is not copied once per level.
        if (!entry.reproducible && !entry.insideRaw)
            entry.written = item.written.toString();
        const bool carriesRaw = entry.insideRaw || !entry.reproducible;
        QVector<Entry>* around = m_open.back().entries;
        around->append(entry);
        // The pointer into the last entry stays good because nothing is appended to `around` until
        // closeDictionary pops this level. It is taken after the append, which may move the
        // entries.
        m_open.push_back({&around->last().children, carriesRaw});
    }

    void closeDictionary(int) override { m_open.pop_back(); }

    void value(int, const zepreader::ItemText& item, zepreader::ParsedValue& parsed) override
    {
        Entry entry = entryFor(item, parsed, true);
        // take() stands on the left so that it runs even when the entry is already cut short; the
        // other way round the mark could stay set for the next item.
        entry.cutShort = m_cut.take() || entry.cutShort;
        entry.insideRaw = m_open.back().insideRaw;
        if (entry.kind == Kind::Dictionary) {
            // Past the tool's depth: the unread part travels as "raw".
            entry.reproducible = false;
            if (entry.insideRaw)
                entry.written.clear();
        } else if (entry.insideRaw) {
            // entryFor fills `written` for the JSON form every time, so inside a raw dictionary it
            // is dropped again here.
            entry.written.clear();
        }
        m_open.back().entries->append(entry);
    }

private:
    struct Open
    {
        // Where items of this level are appended: the caller's vector, or the children of the
        // entry that opened the level.
        QVector<Entry>* entries;
        // Set when this dictionary or one around it is kept by its raw text.
        bool insideRaw;
    };
    std::vector<Open> m_open;
    CutShort m_cut;
    // Scratch text for isWrittenAs, with no meaning between calls.
    QString m_encoded;
};

// Where a problem line places its problem: "offset N: ", or "<where>, offset N: ", N
// counted in characters.
QString placeAt(const QString& where, qsizetype characterOffset)
{
    // With "item 0" and 5 this gives "item 0, offset 5: "; with an empty place, "offset 5: ".
    return (where.isEmpty() ? QString(L("offset ")) : where + L(", offset ")) + QString::number(characterOffset)
        + L(": ");
}

// What a decoding met: the bad escape "!<escape>", or else a zero byte.
QString decodingProblem(bool badEscape, QStringView escape)
{
    return badEscape ? QString(L("bad escape ") + quoted(QLatin1Char('!') + escape.toString()))
                     : QString(L("a zero byte ends the text early"));
}

// The problem lines: one for every problem the library's reader finds.
class ProblemLines final : public zepreader::ReaderSink
{
public:
    ProblemLines(const QString& text, const std::function<void(const QString&)>& each)
        : m_offsets(text)
        , m_each(each)
    {
    }

    qsizetype count() const { return m_count; }

    void problem(const zepreader::ReadProblem& problem) override
    {
        // The reader counts offsets in UTF-16 units, while the line shows characters, hence the
        // conversion.
        m_each(placeAt(placeOf(problem), m_offsets.of(problem.offset)) + what(problem));
        ++m_count;
    }

    void openDictionary(int, const zepreader::ItemText&, QStringView, bool) override { }
    void closeDictionary(int) override { }
    void value(int, const zepreader::ItemText&, zepreader::ParsedValue&) override { }

private:
    static QString what(const zepreader::ReadProblem& problem)
    {
        switch (problem.kind) {
        case ZEPParseError::BadEscape:
        case ZEPParseError::ZeroByte:
            return decodingProblem(problem.kind == ZEPParseError::BadEscape, problem.detail);
        case ZEPParseError::EmptyItem:
            return L("empty item");
        case ZEPParseError::NotAnItem:
            return L("not a key=value item: ") + quoted(problem.detail.toString());
        case ZEPParseError::TooDeep:
            return L("nesting deeper than ") + QString::number(kMaxDepth) + L(" levels is not read");
        case ZEPParseError::UnknownTag: {
            // The detail may be empty, so at(0) is guarded; a null QChar then falls through to the
            // unknown letter wording.
            const QChar tag = problem.detail.isEmpty() ? QChar() : problem.detail.at(0);
            const QString kind = tag == QLatin1Char(zepformat::kTagObject) ? QString(L("a value of kind object"))
                : tag == QLatin1Char(zepformat::kTagPointer)
                ? QString(L("a value of kind pointer"))
                : QString(L("unknown kind letter ") + quoted(QString(tag)));
            return kind + L(" does not read back (the library reads null)");
        }
        case ZEPParseError::BadNumber:
            return L("a number that does not read (the library reads 0)");
        case ZEPParseError::BadBool:
            return L("a bool that is neither true nor false (the library reads false)");
        case ZEPParseError::BadList:
            return L("a list text that is not an encoded list (the library reads it as one item)");
        default:
            break;
        }
        // A short escape, bytes that are not UTF-8, a character that encoded text does
        // not hold: read as the library reads them, and said as it says them.
        ZEPParseError error;
        error.kind = problem.kind;
        return error.errorString();
    }

    CharacterOffsets m_offsets;
    // Held by reference: the callable has to outlive this sink, as it does in reportProblems.
    const std::function<void(const QString&)>& m_each;
    qsizetype m_count = 0;
};

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) { }

// The problem line of one decoding, for decode and decode-list: its bad escape, or else
// the zero byte that ended it.
void checkDecoding(QStringView encoded, qsizetype encodedAt, const QString& where, const CharacterOffsets& offsets,
                   QStringList* problems)
{
    zepcoding::DecodeNotes notes;
    // The decoded text is not wanted here, just the notes. A position below zero in them means
    // that nothing of that sort was met.
    zepcoding::decode(encoded, &notes, false);
    const bool badEscape = notes.badEscapeAt >= 0;
    if (badEscape || notes.zeroAt >= 0) {
        // Note positions count from the start of `encoded`, so encodedAt shifts them to the whole
        // text before they become character offsets.
        problems->append(placeAt(where, offsets.of(encodedAt + (badEscape ? notes.badEscapeAt : notes.zeroAt)))
                         + decodingProblem(badEscape, notes.escapeText()));
    }
}

} // namespace

void CutShort::note(const zepreader::ReadProblem& problem, int openLevels)
{
    // A problem of the item being read itself (not of an item inside it).
    if ((problem.kind == ZEPParseError::BadEscape || problem.kind == ZEPParseError::ZeroByte)
        && problem.pathLength == openLevels + 1)
        m_cut = true;
}

// Reading the mark also clears it, so it has to be called once for every item, whether or not the
// answer is used.
bool CutShort::take()
{
    const bool cut = m_cut;
    m_cut = false;
    return cut;
}

zepreader::ReadOptions readingOptions(zepreader::ReadOptions::Problems problems, bool places)
{
    zepreader::ReadOptions options;
    options.problems = problems;
    options.places = places;
    // writeTree reads the text twice and matches entries and dictionaries by their running number;
    // a depth that differed between the readings would put those numbers out of step.
    options.maxDepth = kMaxDepth;
    return options;
}

QString placeOf(const zepreader::ReadProblem& problem)
{
    QString where;
    for (int i = 0; i < problem.pathLength; ++i) {
        where += i == 0 ? L("item ") : L(" > ");
        where += QString::number(problem.path[i].index);
        // An item may come without a key, as a null pointer; its index alone then places it.
        if (problem.path[i].key)
            where += QLatin1Char(' ') + quoted(*problem.path[i].key);
    }
    if (problem.listItem >= 0)
        where += (where.isEmpty() ? QString() : QString(L(", "))) + L("list item ") + QString::number(problem.listItem);
    return where;
}

bool listItems(const QString& held, const std::function<void(const QString&)>& each)
{
    // An empty held text is a list of no items, so `each` is not called and the result is still
    // true.
    if (held.isEmpty())
        return true;
    const zepcoding::ListShape shape = zepcoding::listShape(held);
    if (!shape.isList) {
        each(held);
        return false;
    }
    zepcoding::forEachItem(held, shape, [&each](qsizetype, QStringView item, qsizetype) {
        each(zepcoding::decode(item));
        return true;
    });
    return true;
}

// Tests the flags of the parsed value in a fixed order: too deep, list, no kind, and then plain
// values. A value that is too deep becomes a Dictionary entry without children, marked as cut
// short.
Entry entryFor(const zepreader::ItemText& item, zepreader::ParsedValue& parsed, bool forJson)
{
    const QStringView valueText = item.valueText;
    Entry entry;
    entry.key = item.key;
    if (forJson || parsed.noKind)
        entry.written = item.written.toString();
    entry.cutShort = parsed.cutShort;
    if (parsed.tooDeep) {
        entry.kind = Kind::Dictionary;
        entry.cutShort = true;
    } else if (parsed.isList) {
        entry.kind = Kind::StringList;
        if (forJson) {
            entry.heldList
                = listItems(parsed.text, [&entry](const QString& listItem) { entry.items.append(listItem); });
            entry.itemCount = entry.items.size();
        } else {
            const zepcoding::ListShape shape = zepcoding::listShape(parsed.text);
            entry.heldList = shape.isList;
            // A text that is not a list counts as one item, in line with listItems, which hands
            // the whole text over as a single item. Nothing is decoded for the count.
            entry.itemCount = shape.isList ? shape.count : 1;
        }
    } else if (parsed.noKind) {
        // Relies on valueText not being empty whenever noKind is set.
        const QChar tag = valueText.at(0);
        entry.kind = tag == QLatin1Char(zepformat::kTagObject) ? Kind::Object
            : tag == QLatin1Char(zepformat::kTagPointer)       ? Kind::Pointer
                                                               : Kind::Unknown;
        entry.text = parsed.text;
    } else {
        // The cast holds as long as Kind numbers the value types just as the library's type does,
        // so neither may be reordered alone.
        entry.kind = Kind(int(parsed.type));
        zepreader::store(entry.value, parsed);
    }
    return entry;
}

// Stores, for the start of each block, how many surrogate pairs begin before it. A lookup then
// scans one block at most, and the table takes one number per block.
CharacterOffsets::CharacterOffsets(const QString& text)
    : m_text(text)
{
    qsizetype pairs = 0;
    const qsizetype size = text.size();
    for (qsizetype block = 0; block < size; block += kBlock) {
        m_pairsBefore.push_back(pairs);
        const qsizetype end = std::min(size, block + kBlock);
        for (qsizetype i = block; i < end; ++i) {
            // The look ahead goes up to the end of the text, not of the block, so a pair split
            // between two blocks is counted once, with its high surrogate.
            if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
                ++pairs;
        }
    }
    // The closing total serves offsets at the very end of a text that fills its last block, and
    // leaves the table with an entry even for an empty text.
    m_pairsBefore.push_back(pairs);
}

qsizetype CharacterOffsets::of(qsizetype unit) const
{
    const qsizetype block = unit / kBlock;
    qsizetype pairs = m_pairsBefore[std::size_t(std::min<qsizetype>(block, qsizetype(m_pairsBefore.size()) - 1))];
    // A pair counts once its high surrogate is passed: both its units are at the
    // offset of its character.
    for (qsizetype i = block * kBlock; i < unit && i < m_text.size(); ++i) {
        if (m_text.at(i).isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate())
            ++pairs;
    }
    // With a pair at units 0 and 1 and a letter at unit 2, units 0 and 1 both give 0 and unit 2
    // gives 1.
    return unit - pairs;
}

QVector<Entry> readEntries(const QString& text, bool* sawProblem)
{
    QVector<Entry> entries;
    EntriesBuilder builder(&entries);
    // Asks for every problem, since the builder needs those of each item to tell whether it was
    // cut short.
    zepreader::TextReader(builder, readingOptions(zepreader::ReadOptions::Problems::Every, false)).readDictionary(text);
    *sawProblem = builder.sawProblem;
    return entries;
}

qsizetype reportProblems(const QString& text, const std::function<void(const QString&)>& each)
{
    ProblemLines lines(text, each);
    // Places are asked for here because the lines print the path of a problem; the builder's
    // reading goes without them.
    zepreader::TextReader(lines, readingOptions(zepreader::ReadOptions::Problems::Every, true)).readDictionary(text);
    return lines.count();
}

QStringList checkEncodedString(const QString& encoded)
{
    QStringList problems;
    checkDecoding(encoded, 0, QString(), CharacterOffsets(encoded), &problems);
    return problems;
}

QStringList checkEncodedList(const QString& encoded)
{
    QStringList problems;
    // An empty text stands for a list of no items and has nothing to check.
    if (encoded.isEmpty())
        return problems;
    const zepcoding::ListShape shape = zepcoding::listShape(encoded);
    if (!shape.isList) {
        problems.append(QStringLiteral("not an encoded list, read as one item"));
        return problems;
    }
    const CharacterOffsets offsets(encoded);
    qsizetype position = shape.itemsAt;
    for (qsizetype item = 0; item < shape.count; ++item) {
        // The search stops at itemsEnd, yet positions still count from the start of the whole
        // text, which is what checkDecoding expects. No comma left means the last item, which runs
        // up to itemsEnd.
        qsizetype next = QStringView(encoded).left(shape.itemsEnd).indexOf(QLatin1Char(','), position);
        if (next < 0)
            next = shape.itemsEnd;
        checkDecoding(QStringView(encoded).mid(position, next - position), position,
                      L("list item ") + QString::number(item), offsets, &problems);
        position = next + 1;
    }
    return problems;
}

void captureLibraryLog()
{
    // The handler holds for the whole process, so Qt's own messages are dropped along with the
    // library's.
    qInstallMessageHandler(dropMessage);
}

QString kindName(Kind kind)
{
    // Indexed by the number of the Kind, so the names have to stay in the order of the enum, with
    // one for each value.
    static const char* const names[] = {"null",    "empty",  "bool",       "long",       "double",    "object",
                                        "pointer", "string", "dictionary", "stringList", "unreadable"};
    return QLatin1String(names[int(kind)]);
}

// The inverse of kindName, found by trying each kind from Null to Unknown. For a name that matches
// none, *kind is left as it was.
bool kindFromName(const QString& name, Kind* kind)
{
    for (int k = int(Kind::Null); k <= int(Kind::Unknown); ++k) {
        if (name == kindName(Kind(k))) {
            *kind = Kind(k);
            return true;
        }
    }
    return false;
}

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += L("\\\"");
            break;
        case '\\':
            out += L("\\\\");
            break;
        case '\n':
            out += L("\\n");
            break;
        case '\r':
            out += L("\\r");
            break;
        case '\t':
            out += L("\\t");
            break;
        default:
            if (u < 0x20 || u == 0x7f)
                out += L("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString utf8ToString(const QByteArray& bytes)
{
    // Qt 5's decoder drops a leading byte-order mark: a leading "a" shields it.
    static const bool dropsBom = QString::fromUtf8("\xEF\xBB\xBF", 3).isEmpty();
    if (!dropsBom || !bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData(), bytes.size());
    return QString::fromUtf8(QByteArray("a") + bytes).mid(1);
}

bool isUtf8(const QByteArray& bytes)
{
    zeptext::Utf8Bytes utf8;
    for (const char c : bytes) {
        if (!utf8.take(uchar(c)))
            return false;
    }
    // Bytes that stop in the middle of a character are not valid either: E2 82 with nothing after
    // it passes every take() but leaves one pending.
    return !utf8.pending();
}

Output::~Output()
{
    // Lines still in the buffer are written here, so the object has to go out of scope before
    // anything that must follow them.
    flush();
}

void Output::line(const QString& text)
{
    m_buffer += text.toUtf8();
    m_buffer += '\n';
    // Tested after the whole line is in, so the buffer can pass 1,048,576 bytes by the length of
    // one line.
    if (m_buffer.size() >= (1 << 20))
        flush();
}

void Output::flush()
{
    // Hands the bytes to the stdio buffer without flushing that one; writeError does so before it
    // writes.
    std::fwrite(m_buffer.constData(), 1, std::size_t(m_buffer.size()), stdout);
    m_buffer.clear();
}

} // namespace zepdump
