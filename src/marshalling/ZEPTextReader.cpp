// The reader of the value and dictionary text format (see ZEPTextReader_p.h).

#include "ZEPTextReader_p.h"

#include "ZEPCodingTables_p.h"
#include "ZEPStringCoding_p.h"
#include "foundation/ZEPText_p.h"
#include "values/ZEPDictionary_p.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QLatin1Char>
#include <QtCore/QLatin1String>

#include <algorithm>
#include <charconv>
#include <cmath>

using zepreader::ParsedValue;
using zepreader::PositionMap;
using zepreader::ReaderSink;
using zepreader::TextReader;
using Kind = ZEPParseError::Kind;

// ---- position maps ---------------------------------------------------------

namespace {

void putVarint(std::string& stream, quint64 value)
{
    while (value >= 0x80) {
        stream.push_back(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    stream.push_back(char(value));
}

quint64 takeVarint(const unsigned char*& p)
{
    quint64 value = 0;
    int shift = 0;
    for (;;) {
        const unsigned char byte = *p++;
        value |= quint64(byte & 0x7F) << shift;
        if (byte < 0x80)
            return value;
        shift += 7;
    }
}

// The token codes of the stream: the three widths of nearly every token, or the
// widths written out.
constexpr quint64 kEscape = 0;     // 1 unit from 3: an escape of an ASCII byte
constexpr quint64 kTwoBytes = 1;   // 1 unit from 6
constexpr quint64 kThreeBytes = 2; // 1 unit from 9
constexpr quint64 kWidths = 3;

} // namespace

void PositionMap::clear()
{
    m_stream.clear();
    m_marks.clear();
    m_tokens = 0;
    m_decoded = 0;
    m_source = 0;
}

void PositionMap::add(qsizetype literals, qsizetype decodedWidth, qsizetype sourceWidth)
{
    if (m_tokens % kMarkEvery == 0)
        m_marks.push_back({m_decoded, m_source, qsizetype(m_stream.size())});
    ++m_tokens;
    const quint64 run = quint64(literals) << 2;
    if (decodedWidth == 1 && sourceWidth == 3) {
        putVarint(m_stream, run | kEscape);
    } else if (decodedWidth == 1 && sourceWidth == 6) {
        putVarint(m_stream, run | kTwoBytes);
    } else if (decodedWidth == 1 && sourceWidth == 9) {
        putVarint(m_stream, run | kThreeBytes);
    } else {
        putVarint(m_stream, run | kWidths);
        putVarint(m_stream, quint64(decodedWidth));
        putVarint(m_stream, quint64(sourceWidth));
    }
    m_decoded += literals + decodedWidth;
    m_source += literals + sourceWidth;
}

qsizetype PositionMap::sourceOf(qsizetype decoded) const
{
    qsizetype d = 0;
    qsizetype s = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(m_stream.data());
    const auto* const end = p + m_stream.size();
    auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), decoded,
                                 [](qsizetype value, const Mark& m) { return value < m.decoded; });
    if (mark != m_marks.begin()) {
        --mark;
        d = mark->decoded;
        s = mark->source;
        p += mark->at;
    }
    while (p < end) {
        const quint64 code = takeVarint(p);
        const auto literals = qsizetype(code >> 2);
        qsizetype decodedWidth = 1;
        qsizetype sourceWidth = 3;
        switch (code & 3) {
        case kTwoBytes:
            sourceWidth = 6;
            break;
        case kThreeBytes:
            sourceWidth = 9;
            break;
        case kWidths:
            decodedWidth = qsizetype(takeVarint(p));
            sourceWidth = qsizetype(takeVarint(p));
            break;
        default:
            break;
        }
        if (decoded < d + literals)
            return s + (decoded - d);
        d += literals;
        s += literals;
        if (decoded < d + decodedWidth)
            return s;
        d += decodedWidth;
        s += sourceWidth;
    }
    return s + (decoded - d);
}

namespace {

// The byte an escape at `p` (a "!") stands for by Qt's number rules, and how many
// characters after the "!" it takes; -1 when it does not read.
int escapeAt(const char16_t* p, const char16_t* end, qsizetype& count)
{
    count = 0;
    while (count < 2 && p + 1 + count < end && p[1 + count] != 0)
        ++count;
    if (count == 2) {
        const unsigned high = p[1];
        const unsigned low = p[2];
        const auto digit = [](unsigned u) {
            return u >= '0' && u <= '9' ? int(u - '0')
                : u >= 'a' && u <= 'f'  ? int(u - 'a' + 10)
                : u >= 'A' && u <= 'F'  ? int(u - 'A' + 10)
                                        : -1;
        };
        if (digit(high) >= 0 && digit(low) >= 0)
            return digit(high) << 4 | digit(low);
    }
    QString text(int(count), Qt::Uninitialized);
    std::copy(p + 1, p + 1 + count, reinterpret_cast<char16_t*>(text.data()));
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? (value & 0xFF) : -1;
}

// Text decoded from its bytes: each byte with the position of what it came from
// (an escape, or a character standing as it is), grouped into characters the way
// Qt's decoder groups them (one U+FFFD for each byte that fits no character).
class ByteMapper
{
public:
    ByteMapper(PositionMap& map, qsizetype decodedLength)
        : m_map(map)
        , m_left(decodedLength)
    {
    }

    void byte(int value, qsizetype origin)
    {
        if (m_pending > 0) {
            if (value >= m_low && value <= m_high) {
                m_origins[m_taken++] = origin;
                if (--m_pending == 0)
                    unit(m_leadOrigin, m_width);
                m_low = 0x80;
                m_high = 0xBF;
                return;
            }
            // The bytes so far fit no character: one unit each.
            for (int i = 0; i < m_taken; ++i)
                unit(m_origins[i], 1);
            m_pending = 0;
        }
        const zepcoding::Utf8Lead lead = zepcoding::utf8Lead(value);
        if (lead.continuations <= 0) {
            unit(origin, 1);
            return;
        }
        m_leadOrigin = origin;
        m_pending = lead.continuations;
        m_width = lead.continuations == 3 ? 2 : 1;
        m_low = lead.low;
        m_high = lead.high;
        m_taken = 0;
        m_origins[m_taken++] = origin;
    }

    void finish(qsizetype sourceEnd)
    {
        for (int i = 0; m_pending > 0 && i < m_taken; ++i)
            unit(m_origins[i], 1);
        close(sourceEnd);
    }

private:
    // One decoded unit (or, with `width` 2, a surrogate pair) from `origin`.
    void unit(qsizetype origin, int width)
    {
        if (m_left <= 0)
            return;
        if (m_group >= 0 && origin == m_groupOrigin) {
            m_groupWidth += width;
        } else {
            close(origin);
            m_groupOrigin = origin;
            m_groupWidth = width;
            m_group = 0;
        }
        m_left -= width;
    }

    // Ends the group of units from one origin, the next one starting at `next`.
    void close(qsizetype next)
    {
        if (m_group < 0) {
            if (next > 0)
                m_map.add(0, 0, next);
            m_sourceAt = next;
            return;
        }
        const qsizetype sourceWidth = std::max<qsizetype>(next - m_groupOrigin, 0);
        if (m_groupWidth == 1 && sourceWidth == 1) {
            ++m_literals;
        } else {
            m_map.add(m_literals, m_groupWidth, sourceWidth);
            m_literals = 0;
        }
        m_sourceAt = next;
    }

    PositionMap& m_map;
    qsizetype m_left;
    qsizetype m_literals = 0;
    qsizetype m_groupOrigin = 0;
    qsizetype m_groupWidth = 0;
    int m_group = -1;
    qsizetype m_sourceAt = 0;
    int m_pending = 0;
    int m_low = 0x80;
    int m_high = 0xBF;
    int m_width = 1;
    qsizetype m_leadOrigin = 0;
    int m_taken = 0;
    qsizetype m_origins[4] = {};
};

void mapFromBytes(PositionMap& map, QStringView source, qsizetype decodedLength)
{
    ByteMapper mapper(map, decodedLength);
    const char16_t* const begin = source.utf16();
    const char16_t* const end = begin + source.size();
    const char16_t* p = begin;
    while (p < end && *p != 0) {
        const qsizetype origin = p - begin;
        const unsigned u = *p;
        if (u == u'!') {
            qsizetype count = 0;
            const int byte = escapeAt(p, end, count);
            if (byte < 0)
                break;
            if (byte == 0)
                break;
            mapper.byte(byte, origin);
            p += 1 + count;
        } else if (u < 0x80) {
            mapper.byte(int(u), origin);
            ++p;
        } else if (u < 0x800) {
            mapper.byte(int(0xC0 | (u >> 6)), origin);
            mapper.byte(int(0x80 | (u & 0x3F)), origin);
            ++p;
        } else if (u >= 0xD800 && u < 0xDC00 && end - p >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            const unsigned code = 0x10000 + ((u - 0xD800) << 10) + (unsigned(p[1]) - 0xDC00);
            mapper.byte(int(0xF0 | (code >> 18)), origin);
            mapper.byte(int(0x80 | ((code >> 12) & 0x3F)), origin);
            mapper.byte(int(0x80 | ((code >> 6) & 0x3F)), origin);
            mapper.byte(int(0x80 | (code & 0x3F)), origin);
            p += 2;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Qt writes a lone surrogate as "?".
            mapper.byte('?', origin);
            ++p;
        } else {
            mapper.byte(int(0xE0 | (u >> 12)), origin);
            mapper.byte(int(0x80 | ((u >> 6) & 0x3F)), origin);
            mapper.byte(int(0x80 | (u & 0x3F)), origin);
            ++p;
        }
    }
    mapper.finish(p - begin);
}

} // namespace

void zepreader::buildPositionMap(PositionMap& map, QStringView source, qsizetype decodedLength, bool fromBytes)
{
    map.clear();
    if (fromBytes) {
        mapFromBytes(map, source, decodedLength);
        return;
    }
    // Decoded straight from UTF-16: every unit but "!" up to the end of the decoded
    // text is a literal, every escape an ASCII byte or the first of a well-formed
    // character whose other bytes are plain escapes.
    const char16_t* const begin = source.utf16();
    const char16_t* const end = begin + source.size();
    const char16_t* p = begin;
    const char16_t* run = p;
    qsizetype decoded = 0;
    while (p < end && decoded < decodedLength) {
        if (*p != u'!') {
            const char16_t* const bang = zepcoding::findAny(p, end, u'!', u'!', u'!');
            const qsizetype step = std::min<qsizetype>(bang - p, decodedLength - decoded);
            p += step;
            decoded += step;
            continue;
        }
        const qsizetype literals = p - run;
        int byte = end - p >= 3 ? zepcoding::hexPair(p[1], p[2]) : -1;
        qsizetype count = 2;
        if (byte < 0)
            byte = escapeAt(p, end, count);
        if (byte < 0x80) {
            map.add(literals, 1, 1 + count);
            decoded += 1;
            p += 1 + count;
        } else {
            const int bytes = zepcoding::utf8Lead(byte).continuations + 1;
            const int width = bytes == 4 ? 2 : 1;
            map.add(literals, width, 3 * bytes);
            decoded += width;
            p += 3 * bytes;
        }
        run = p;
    }
}

// ---- values ----------------------------------------------------------------

namespace {

// The number that a body of plain characters stands for when it is written the way
// QString::number writes a 32-bit number of at most nine digits, which QString::toInt
// reads back unchanged. False for every other body.
bool readCanonicalDecimal(QStringView body, qint32& number)
{
    const char16_t* p = body.utf16();
    const char16_t* const end = p + body.size();
    const bool negative = p < end && *p == u'-';
    if (negative)
        ++p;
    const qsizetype digits = end - p;
    if (digits < 1 || digits > 9 || (*p == u'0' && (digits > 1 || negative)))
        return false;
    qint32 magnitude = 0;
    for (; p < end; ++p) {
        const unsigned digit = unsigned(*p) - u'0';
        if (digit > 9)
            return false;
        magnitude = magnitude * 10 + qint32(digit);
    }
    number = negative ? -magnitude : magnitude;
    return true;
}

// The number that a body stands for when it decodes to decimal notation of the shape
// that QString::number writes ("-1.5", "2e+08", "1.23457e-05") and the number is
// normal. QString::toDouble rounds such a text correctly, as std::from_chars does, so
// both give the same number. False for everything else, which Qt then reads.
bool readPlainDouble(QStringView body, double& number)
{
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char text[32];
    const qsizetype length = zepcoding::decodeAscii(body, text, sizeof text);
    if (length <= 0)
        return false;
    const char* p = text;
    const char* const end = text + length;
    const auto digits = [&p, end] {
        const char* const first = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p - first;
    };
    if (*p == '-')
        ++p;
    if (digits() == 0)
        return false;
    if (p < end && *p == '.') {
        ++p;
        if (digits() == 0)
            return false;
    }
    if (p < end && *p == 'e') {
        ++p;
        if (p == end || (*p != '+' && *p != '-'))
            return false;
        ++p;
        const auto exponentDigits = digits();
        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }
    if (p != end)
        return false;
    const std::from_chars_result read = std::from_chars(text, end, number);
    return read.ec == std::errc() && read.ptr == end && std::isnormal(number);
#else
    Q_UNUSED(body);
    Q_UNUSED(number);
    return false;
#endif
}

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

void zepreader::store(ZEPValue& slot, ParsedValue& parsed)
{
    switch (parsed.type) {
    case eEmpty:
        slot.set();
        break;
    case eBool:
        slot.set(parsed.flag);
        break;
    case eLong:
        slot.set(parsed.number);
        break;
    case eDouble:
        slot.set(parsed.real);
        break;
    case eString:
        slot.set(parsed.text);
        break;
    default:
        slot.clear();
        break;
    }
}

// ---- the reader ------------------------------------------------------------

ReaderSink::~ReaderSink() = default;

void ReaderSink::problem(const ReadProblem&) { }

int ReaderSink::landingLevel(int level, const QString&, bool)
{
    return level;
}

TextReader::TextReader(ReaderSink& sink, int maxDepth)
    : m_sink(sink)
    , m_maxDepth(maxDepth)
    , m_reporting(sink.wantsProblems())
    , m_firstOnly(sink.wantsFirstProblemOnly())
    , m_places(sink.wantsPlaces())
    , m_kinds(sink.wantedKinds())
{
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

void TextReader::ensureMap(int level)
{
    Level& l = m_levels[level];
    if (!l.decoded || l.mapped)
        return;
    if (!l.sourceIntact) {
        mapFromInput(level);
        return;
    }
    l.map.reset(new PositionMap);
    buildPositionMap(*l.map, l.source, l.end - l.text, l.fromBytes);
    l.mapped = true;
}

// The maps of `level` and of the levels above it whose sources were overwritten
// (only a sink that wants the first problem alone leaves them to be made so): from
// the nearest level above whose source is intact (the outermost decoded level's always
// is), each level's text is decoded again from its source, which gives the source of
// the level below it. Once, for the one problem: the cost of one more reading of the
// open items.
void TextReader::mapFromInput(int level)
{
    int first = level;
    while (!m_levels[first].sourceIntact)
        --first;
    QStringView source = m_levels[first].source;
    std::unique_ptr<char16_t[]> texts[2];
    for (int l = first;; ++l) {
        Level& current = m_levels[l];
        if (!current.mapped) {
            current.map.reset(new PositionMap);
            buildPositionMap(*current.map, source, current.end - current.text, current.fromBytes);
            current.mapped = true;
        }
        if (l == level)
            return;
        std::unique_ptr<char16_t[]>& text = texts[l % 2];
        text.reset(new char16_t[std::size_t(source.size())]);
        const qsizetype length = zepcoding::decodeInto(source, text.get(), nullptr, false);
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
        ensureMap(level);
        at = l.sourceAt + l.map->sourceOf(at);
    }
    return at;
}

void TextReader::report(Kind kind, qsizetype at, QStringView detail, qsizetype listItem)
{
    if (!m_reporting || !(m_kinds & (1u << kind)))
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
    problem.offset = m_places ? inputOffset(at) : -1;
    problem.path = path.data();
    problem.pathLength = int(path.size());
    problem.listItem = listItem;
    problem.detail = detail;
    m_sink.problem(problem);
    m_reporting = m_sink.wantsProblems();
}

// The escape's characters after its "!" for a BadEscape message.
static QStringView escapeDetail(QStringView encoded, qsizetype at, const zepcoding::DecodeNotes& notes)
{
    if (notes.badEscapeAt == at)
        return notes.escapeText();
    qsizetype count = 0;
    while (count < 2 && at + 1 + count < encoded.size() && encoded.at(at + 1 + count).unicode() != 0)
        ++count;
    return encoded.mid(at + 1, count);
}

void TextReader::reportDecoding(QStringView encoded, qsizetype encodedAt, const zepcoding::DecodeNotes& notes,
                                qsizetype listItem)
{
    constexpr quint32 kFoundInCleanText = 1u << ZEPParseError::Unescaped | 1u << ZEPParseError::ShortEscape;
    if (notes.clean() && !(m_kinds & kFoundInCleanText))
        return;
    const zepcoding::Problems problems = zepcoding::inspect(encoded, notes);
    for (const zepcoding::Problem& problem : problems) {
        if (!m_reporting)
            return;
        const QStringView detail
            = problem.kind == ZEPParseError::BadEscape ? escapeDetail(encoded, problem.at, notes) : QStringView();
        report(problem.kind, encodedAt + problem.at, detail, listItem);
    }
}

// The levels above are those of the text this level came from, so offsets map
// through them; a list's held text maps to its encoded body with a map of its own.
void TextReader::checkList(QStringView held, QStringView body, qsizetype bodyAt, qsizetype valueAt,
                           const zepcoding::DecodeNotes& bodyNotes)
{
    if (held.isEmpty() || !m_reporting)
        return;
    const zepcoding::ListShape shape = zepcoding::listShape(held);
    if (!shape.isList) {
        report(ZEPParseError::BadList, valueAt);
        return;
    }
    PositionMap map;
    bool mapped = false;
    qsizetype position = shape.itemsAt;
    for (qsizetype item = 0; item < shape.count && m_reporting; ++item) {
        qsizetype next = held.mid(0, shape.itemsEnd).indexOf(QLatin1Char(','), position);
        if (next < 0)
            next = shape.itemsEnd;
        const QStringView encoded = held.mid(position, next - position);
        const zepcoding::Problems problems = zepcoding::inspect(encoded);
        for (const zepcoding::Problem& problem : problems) {
            if (!m_reporting)
                break;
            if (!mapped) {
                buildPositionMap(map, body, held.size(), bodyNotes.fromBytes);
                mapped = true;
            }
            const QStringView detail = problem.kind == ZEPParseError::BadEscape
                ? escapeDetail(encoded, problem.at, zepcoding::DecodeNotes())
                : QStringView();
            report(problem.kind, bodyAt + map.sourceOf(position + problem.at), detail, item);
        }
        position = next + 1;
    }
}

namespace {

// What parseValue reports to when nothing wants problems: nothing.
struct NoReports
{
    bool reporting() const { return false; }
    bool firstProblemOnly() const { return true; }
    void report(Kind, qsizetype, QStringView = QStringView()) { }
    void reportDecoding(QStringView, qsizetype, const zepcoding::DecodeNotes&, qsizetype) { }
    void checkList(QStringView, QStringView, qsizetype, qsizetype, const zepcoding::DecodeNotes&) { }
};

// A value text as ZEPValue::unmarshal reads it, but a nested dictionary. The order of
// the messages (a bad escape in the body, then an unknown tag) is that of decoding
// the whole body first. `Reports` is TextReader when problems are wanted.
template <typename Reports>
ParsedValue parseValue(QStringView text, qsizetype valueAt, Reports& reports)
{
    ParsedValue parsed;
    if (text.isEmpty())
        return parsed;
    const char16_t tag = text.utf16()[0];
    const QStringView body = text.mid(1);
    const qsizetype bodyAt = valueAt + 1;
    const bool reporting = reports.reporting();
    // Decodes the body, logging as unmarshalString does; for a sink that wants
    // problems, reports those of the body.
    const auto decodeBody = [&] {
        if (!reporting)
            return zepcoding::decode(body);
        zepcoding::DecodeNotes notes;
        QString decoded = zepcoding::decode(body, &notes, true);
        parsed.cutShort = notes.badEscapeAt >= 0 || notes.zeroAt >= 0;
        reports.reportDecoding(body, bodyAt, notes, -1);
        return decoded;
    };
    // A body that is not decoded is looked over in full: it may hold a U+0000.
    const auto checkPlainBody = [&] {
        if (!reporting)
            return;
        zepcoding::DecodeNotes undecoded;
        undecoded.fromBytes = true;
        reports.reportDecoding(body, bodyAt, undecoded, -1);
    };

    // Bodies that read the same without decoding, and tags that use no body: a body
    // without "!" decodes without a message, so skipping its decoding changes nothing.
    switch (tag) {
    case zepformat::kTagLong:
        if (readCanonicalDecimal(body, parsed.number)) {
            parsed.type = eLong;
            return parsed;
        }
        break;
    case zepformat::kTagBool:
        if (body == QLatin1String(zepformat::kTrueText) || body == QLatin1String(zepformat::kFalseText)) {
            parsed.type = eBool;
            parsed.flag = body.size() == 4;
            return parsed;
        }
        break;
    case zepformat::kTagDouble:
        if (readPlainDouble(body, parsed.real)) {
            parsed.type = eDouble;
            checkPlainBody();
            return parsed;
        }
        break;
    case zepformat::kTagStringList:
        parsed.isList = true;
        // A list as the writer writes it has no problem; only a sink that shows the
        // held text needs it decoded.
        if (reporting && !(reports.firstProblemOnly() && zepcoding::isWrittenListBody(body))) {
            // Only looked at here: the value is made from its text, and its bad
            // escapes logged, where it is stored.
            zepcoding::DecodeNotes notes;
            parsed.text = zepcoding::decode(body, &notes, false);
            parsed.cutShort = notes.badEscapeAt >= 0 || notes.zeroAt >= 0;
            reports.reportDecoding(body, bodyAt, notes, -1);
            reports.checkList(parsed.text, body, bodyAt, valueAt, notes);
        }
        return parsed;
    case zepformat::kTagString:
    case zepformat::kTagDictionary:
        break;
    default:
        // Read for its messages only (and for what zepdump shows).
        if (body.contains(QLatin1Char('!'))) {
            parsed.text = decodeBody();
        } else {
            parsed.text = body.toString();
            checkPlainBody();
        }
        break;
    }

    switch (tag) {
    case zepformat::kTagNull:
        // Written for eNull and eEmpty values; both read back as the kind they were.
        parsed.text.clear();
        return parsed;
    case zepformat::kTagEmpty:
        parsed.text.clear();
        parsed.type = eEmpty;
        return parsed;
    case zepformat::kTagBool: {
        const QString decoded = decodeBody();
        parsed.type = eBool;
        parsed.flag = decoded == QLatin1String(zepformat::kTrueText);
        if (!parsed.flag && decoded != QLatin1String(zepformat::kFalseText))
            reports.report(ZEPParseError::BadBool, valueAt);
        return parsed;
    }
    case zepformat::kTagLong: {
        bool ok = false;
        const qint32 number = zeptext::toInt32(decodeBody(), 10, &ok);
        parsed.type = eLong;
        parsed.number = ok ? number : qint32(0);
        if (!ok)
            reports.report(ZEPParseError::BadNumber, valueAt);
        return parsed;
    }
    case zepformat::kTagDouble: {
        bool ok = false;
        const double number = decodeBody().toDouble(&ok);
        parsed.type = eDouble;
        parsed.real = ok ? number : 0.0;
        if (!ok)
            reports.report(ZEPParseError::BadNumber, valueAt);
        return parsed;
    }
    case zepformat::kTagString:
        parsed.type = eString;
        parsed.text = decodeBody();
        return parsed;
    default:
        break;
    }
    parsed.noKind = true;
    ZEPBase::logError(QStringLiteral("could not unmarshal data value %1").arg(text.toString()));
    reports.report(ZEPParseError::UnknownTag, valueAt, text.left(1));
    return parsed;
}

} // namespace

ParsedValue zepreader::readValue(QStringView valueText)
{
    NoReports none;
    return parseValue(valueText, 0, none);
}

ParsedValue TextReader::parse(QStringView text, qsizetype valueAt)
{
    if (m_reporting)
        return parseValue(text, valueAt, *this);
    NoReports none;
    return parseValue(text, valueAt, none);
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
        if (m_reporting) {
            const QStringView whole(begin, item.end - begin);
            report(whole.isEmpty() ? ZEPParseError::EmptyItem : ZEPParseError::NotAnItem, begin - level.text, whole);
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
        if (depth <= m_maxDepth) {
            openNested(key, item.keyHasDot, valueStart, valueEnd, item.end);
            m_inItem = false;
            return true;
        }
        ZEPBase::logError(QStringLiteral("could not unmarshal data value of \"%1\": dictionaries nested deeper than "
                                         "%2 levels are read as null")
                              .arg(key)
                              .arg(m_maxDepth));
        report(ZEPParseError::TooDeep, valueAt);
        ParsedValue tooDeep;
        tooDeep.tooDeep = true;
        m_sink.value(levelIndex, {key, item.keyHasDot, valueText, written}, tooDeep);
        m_inItem = false;
        return true;
    }
    ParsedValue parsed = parse(valueText, valueAt);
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
    // the text the parent came from: the parent's map is made first, or for a sink that
    // wants only the first problem, made again from the input when it comes to that.
    if (m_reporting && m_places && parent - 1 >= m_firstDecoded) {
        if (m_firstOnly)
            m_levels[parent].sourceIntact = false;
        else
            ensureMap(parent);
    }
    const QStringView body(valueStart + 1, valueEnd - valueStart - 1);
    Level& up = m_levels[parent];
    const qsizetype bodyAt = valueStart + 1 - up.text;
    Level nested = decodedLevel(level, body, bodyAt);
    m_sink.openDictionary(
        parent,
        {key, keyHasDot, QStringView(valueStart, valueEnd - valueStart), QStringView(valueStart, itemEnd - valueStart)},
        QStringView(nested.text, nested.end - nested.text));
    up.openIndex = m_itemIndex;
    up.openKey = std::move(key);
    m_levels.push_back(std::move(nested));
}

TextReader::Level TextReader::decodedLevel(int level, QStringView body, qsizetype bodyAt)
{
    char16_t* const text = buffer(level, body.size());
    zepcoding::DecodeNotes notes;
    const qsizetype length = zepcoding::decodeInto(body, text, m_reporting ? &notes : nullptr, true);
    if (m_reporting)
        reportDecoding(body, bodyAt, notes, -1);
    Level decoded;
    decoded.text = text;
    decoded.end = text + length;
    decoded.next = text;
    decoded.decoded = true;
    decoded.fromBytes = notes.fromBytes;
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
    m_levels.push_back(decodedLevel(0, valueText.mid(1), 1));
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

ParsedValue TextReader::readValue(QStringView valueText)
{
    return parse(valueText, 0);
}

bool TextReader::reporting() const
{
    return m_reporting;
}

bool TextReader::firstProblemOnly() const
{
    return m_firstOnly;
}
