// The reader of dictionary texts (see ZEPTextReader_p.h).

#include "ZEPTextReader_p.h"

#include "ZEPStringCoding_p.h"
#include "values/ZEPDictionary_p.h"

#include <zepbase/ZEPBase.h>

#include <algorithm>
#include <vector>

using zepreader::ParsedValue;
using zepreader::ReaderSink;
using zepreader::TextReader;
using Kind = ZEPParseError::Kind;

namespace {

// An item of a dictionary text, split at its first "=" and at a second one, which
// only an item that ends in it may hold.
struct ItemShape
{
    const char16_t* begin;
    const char16_t* end;
    const char16_t* firstSeparator = nullptr;  // null when there is none
    const char16_t* secondSeparator = nullptr; // null when there is none
    bool keyHasDot = false;                    // a "." before the first "="
};

// The item from `begin` on: up to the next "," when `commaEnds`, otherwise up to `end`.
ItemShape shapeItem(const char16_t* begin, const char16_t* end, bool commaEnds)
{
    ItemShape item{begin, end};
    // Without an item separator, "=" stands in for it: it is looked for anyway.
    const char16_t stop = commaEnds ? char16_t(zepformat::kItemSeparator) : u'=';
    const char16_t* p = begin;
    for (;;) {
        // Up to the first "=" a "." is looked for as well.
        p = item.firstSeparator ? zepcoding::findAny(p, end, stop, u'=', u'=')
                                : zepcoding::findAny(p, end, stop, u'=', ZEPDictionaryPrivate::kStepSeparator);
        if (p == end)
            break;
        if (*p == ZEPDictionaryPrivate::kStepSeparator) {
            item.keyHasDot = true;
        } else if (*p == u'=') {
            if (!item.firstSeparator)
                item.firstSeparator = p;
            else if (!item.secondSeparator)
                item.secondSeparator = p;
        } else {
            break;
        }
        ++p;
    }
    item.end = p;
    return item;
}

} // namespace

ReaderSink::~ReaderSink() = default;

void ReaderSink::problem(const ReadProblem&) { }

int ReaderSink::landingLevel(int level, const QString&, bool)
{
    return level;
}

TextReader::TextReader(ReaderSink& sink, const ReadOptions& options)
    : m_sink(sink)
    , m_options(options)
{
    if (options.problems == ReadOptions::Problems::None)
        stop();
}

TextReader::~TextReader() = default;

char16_t* TextReader::buffer(int level, qsizetype units)
{
    // Levels alternate between the buffers; the first two decoded levels are the
    // only ones that may find a buffer too small, and what it holds then is done.
    const int first = m_firstDecoded;
    const int index = (level - first) % 2;
    if (m_bufferSizes[index] < units && level - first < 2) {
        m_buffers[index].reset();
        m_buffers[index].reset(new char16_t[std::size_t(units)]);
        m_bufferSizes[index] = units;
    }
    Q_ASSERT(m_bufferSizes[index] >= units);
    return m_buffers[index].get();
}

// The maps of `level` and of the levels above it that have none, made for the first
// problem only once it comes: from the nearest of them whose source is intact (the
// outermost decoded level's always is), each level's text is decoded once more from
// its source, which gives the source of the level below it.
void TextReader::mapFromInput(int level)
{
    int first = level;
    while (!m_levels[first].sourceIntact)
        --first;
    QStringView source = m_levels[first].source;
    std::unique_ptr<char16_t[]> texts[2];
    for (int l = first;; ++l) {
        Level& current = m_levels[l];
        std::unique_ptr<char16_t[]>& text = texts[l % 2];
        text.reset(new char16_t[std::size_t(source.size())]);
        const bool mapped = bool(current.map);
        if (!mapped)
            current.map.reset(new PositionMap);
        DecodeReport mapper(mapped ? nullptr : current.map.get());
        const qsizetype length = zepcoding::decodeInto(source, text.get(), nullptr, false, &mapper);
        if (l == level)
            return;
        const Level& below = m_levels[l + 1];
        source = QStringView(text.get(), length).mid(below.sourceAt, below.source.size());
    }
}

qsizetype TextReader::inputOffset(qsizetype at)
{
    for (int level = int(m_levels.size()) - 1; level >= 0; --level) {
        Level& l = m_levels[level];
        if (!l.decoded)
            break;
        if (!l.map)
            mapFromInput(level);
        at = l.sourceAt + l.map->sourceOf(at);
    }
    return at;
}

void TextReader::report(Kind kind, qsizetype at, QStringView detail, qsizetype listItem)
{
    if (!wantsMore())
        return;
    std::vector<PathStep> path;
    const int levels = int(m_levels.size());
    path.reserve(std::size_t(levels) + 1);
    for (int level = 0; level + 1 < levels; ++level) {
        const Level& l = m_levels[level];
        path.push_back({l.openIndex, &l.openKey});
    }
    if (m_inItem)
        path.push_back({m_itemIndex, m_itemKey});
    ReadProblem problem;
    problem.kind = kind;
    problem.offset = m_options.places ? inputOffset(at) : -1;
    problem.path = path.data();
    problem.pathLength = int(path.size());
    problem.listItem = listItem;
    problem.detail = detail;
    m_sink.problem(problem);
    if (m_options.problems != ReadOptions::Problems::Every)
        stop();
}

bool TextReader::takeItem(Level& level, const char16_t* begin, const char16_t* end, bool commaEnds)
{
    const ItemShape item = shapeItem(begin, end, commaEnds);
    level.next = item.end == end ? end : item.end + 1;
    m_inItem = true;
    m_itemIndex = level.items++;
    m_itemKey = nullptr;

    // The item must split at "=" into exactly two parts, where a "=" at the very end
    // starts no further part: "k=v" and "k=v=" give k and v, "k=" gives only k, and
    // "k==" gives k and an empty value text.
    const char16_t* const valueStart = item.firstSeparator ? item.firstSeparator + 1 : nullptr;
    if (!valueStart || valueStart >= item.end || (item.secondSeparator && item.secondSeparator != item.end - 1)) {
        if (wantsMore()) {
            const QStringView whole(begin, item.end - begin);
            report(whole.isEmpty() ? ZEPParseError::EmptyItem : ZEPParseError::NotAnItem, begin - level.text, whole,
                   -1);
        }
        m_inItem = false;
        return false;
    }
    const char16_t* const valueEnd = item.secondSeparator ? item.secondSeparator : item.end;
    const QStringView valueText(valueStart, valueEnd - valueStart);
    const QStringView written(valueStart, item.end - valueStart);
    QString key = QStringView(begin, item.firstSeparator - begin).toString();
    m_itemKey = &key;
    const int levelIndex = int(m_levels.size()) - 1;
    const qsizetype valueAt = valueStart - level.text;

    if (*valueStart == zepformat::kTagDictionary) {
        const int depth = m_sink.landingLevel(levelIndex, key, item.keyHasDot) + 2;
        if (depth <= m_options.maxDepth) {
            openNested(key, item.keyHasDot, valueStart, valueEnd, item.end);
            m_inItem = false;
            return true;
        }
        ZEPBase::logError(QStringLiteral("could not unmarshal data value of \"%1\": dictionaries nested deeper than "
                                         "%2 levels are read as null")
                              .arg(key)
                              .arg(m_options.maxDepth));
        report(ZEPParseError::TooDeep, valueAt, QStringView(), -1);
        ParsedValue tooDeep;
        tooDeep.tooDeep = true;
        m_sink.value(levelIndex, {key, item.keyHasDot, valueText, written}, tooDeep);
        m_inItem = false;
        return true;
    }
    ParsedValue parsed = parseValue(valueText, valueAt, wantsMore() ? this : nullptr);
    m_sink.value(levelIndex, {key, item.keyHasDot, valueText, written}, parsed);
    m_inItem = false;
    return true;
}

void TextReader::openNested(QString& key, bool keyHasDot, const char16_t* valueStart, const char16_t* valueEnd,
                            const char16_t* itemEnd)
{
    const int parent = int(m_levels.size()) - 1;
    const int level = parent + 1;
    // The new level's text overwrites what the level two above has read, which holds
    // the parent's source.
    if (parent - 1 >= m_firstDecoded)
        m_levels[parent].sourceIntact = false;
    const QStringView body(valueStart + 1, valueEnd - valueStart - 1);
    Level& up = m_levels[parent];
    const qsizetype bodyAt = valueStart + 1 - up.text;
    bool cutShort = false;
    Level nested = decodedLevel(level, body, bodyAt, cutShort);
    m_sink.openDictionary(
        parent,
        {key, keyHasDot, QStringView(valueStart, valueEnd - valueStart), QStringView(valueStart, itemEnd - valueStart)},
        QStringView(nested.text, nested.end - nested.text), cutShort);
    up.openIndex = m_itemIndex;
    up.openKey = std::move(key);
    m_levels.push_back(std::move(nested));
}

TextReader::Level TextReader::decodedLevel(int level, QStringView body, qsizetype bodyAt, bool& cutShort)
{
    char16_t* const text = buffer(level, body.size());
    zepcoding::DecodeNotes notes;
    Level decoded;
    qsizetype length = 0;
    if (wantsMore()) {
        // For every problem, the map is made now, before the text it maps from is
        // overwritten; for the first only, when a problem comes.
        if (m_options.places && m_options.problems == ReadOptions::Problems::Every)
            decoded.map.reset(new PositionMap);
        DecodeReport found(decoded.map.get());
        length = zepcoding::decodeInto(body, text, &notes, true, &found);
        if (!found.empty())
            reportDecoding(found, notes, bodyAt, *this);
    } else {
        length = zepcoding::decodeInto(body, text, &notes, true);
    }
    cutShort = notes.cutShort();
    decoded.text = text;
    decoded.end = text + length;
    decoded.next = text;
    decoded.decoded = true;
    decoded.sourceAt = bodyAt;
    decoded.source = body;
    return decoded;
}

TextReader::Level TextReader::givenLevel(QStringView text)
{
    Level given;
    given.text = text.utf16();
    given.end = given.text + text.size();
    given.next = given.text;
    return given;
}

void TextReader::run()
{
    for (;;) {
        Level& level = m_levels.back();
        if (level.next < level.end) {
            takeItem(level, level.next, level.end, true);
            continue;
        }
        const int index = int(m_levels.size()) - 1;
        if (index == 0)
            return;
        m_levels.pop_back();
        m_levels.back().openIndex = -1;
        m_sink.closeDictionary(index);
    }
}

void TextReader::readDictionary(QStringView text)
{
    m_firstDecoded = 1;
    m_levels.push_back(givenLevel(text));
    run();
}

void TextReader::readValueDictionary(QStringView valueText)
{
    m_firstDecoded = 0;
    bool cutShort = false;
    m_levels.push_back(decodedLevel(0, valueText.mid(1), 1, cutShort));
    run();
}

bool TextReader::readItem(QStringView item)
{
    m_firstDecoded = 1;
    m_levels.push_back(givenLevel(item));
    Level& top = m_levels.back();
    // The whole text is the one item: a "," in it is text.
    const bool stored = takeItem(top, top.text, top.end, false);
    m_levels.front().next = m_levels.front().end;
    run();
    return stored;
}
