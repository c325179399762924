// The readers' observers of a decoding (see ZEPDecodeObservers_p.h).

#include "ZEPDecodeObservers_p.h"

#include <algorithm>

using zepreader::DecodeReport;
using zepreader::PositionMap;

namespace {

// Seven bits a byte, lowest first, with the high bit set on each byte but the last: 300 becomes
// 0xAC 0x02, and 0 still takes one byte.
void putVarint(std::string& stream, quint64 value)
{
    while (value >= 0x80) {
        stream.push_back(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    stream.push_back(char(value));
}

// Undoes putVarint and leaves `p` past the value. There is no bound check, so `p` must stand at
// the start of a value written whole.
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
// Two more varints follow, the decoded width and then the source width. The codes fill the low two
// bits of a token's first varint, so there is no room for a fifth.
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

// Tokens must come in source order, `at` not before the end of the last one, since the run between
// them is stored unsigned. A first token at 5 with widths 1 and 3 is stored as 5 << 2 | 0 = 20,
// and leaves m_decoded at 6 and m_source at 8.
void PositionMap::add(qsizetype at, qsizetype decodedWidth, qsizetype sourceWidth)
{
    // Taken before the token is counted, so the first token gets a mark too; it points at the
    // literals ahead of the token.
    if (m_tokens % kMarkEvery == 0)
        m_marks.push_back({m_decoded, m_source, qsizetype(m_stream.size())});
    ++m_tokens;
    const qsizetype literals = at - m_source;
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
    m_source = at + sourceWidth;
}

// With that one token, decoded 3 gives 3, 5 gives 5 and 6 gives 8.
qsizetype PositionMap::sourceOf(qsizetype decoded) const
{
    qsizetype d = 0;
    qsizetype s = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(m_stream.data());
    const auto* const end = p + m_stream.size();
    // The mark before the first one past `decoded` is the nearest start, which leaves at most
    // kMarkEvery tokens to walk.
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
        // Every unit of a token maps to its start, so the second half of a surrogate pair does as
        // well.
        if (decoded < d + decodedWidth)
            return s;
        d += decodedWidth;
        s += sourceWidth;
    }
    return s + (decoded - d);
}

void DecodeReport::restart()
{
    m_count = 0;
    if (m_map)
        m_map->clear();
}

// Needs a map; the constructor tells the base class whether there is one.
void DecodeReport::token(qsizetype at, qsizetype decodedWidth, qsizetype sourceWidth)
{
    m_map->add(at, decodedWidth, sourceWidth);
}

void DecodeReport::problem(ZEPParseError::Kind kind, qsizetype at)
{
    const auto seen = [kind](const CodingProblem& problem) { return problem.kind == kind; };
    if (m_count == int(std::size(m_problems)) || std::any_of(m_problems, m_problems + m_count, seen))
        return;
    // In the order of the text: a BadUtf8 is told once its character breaks off, after
    // what came later.
    CodingProblem* const place
        = std::upper_bound(m_problems, m_problems + m_count, at,
                           [](qsizetype position, const CodingProblem& problem) { return position < problem.at; });
    // The count is below the array's size here, so the shift by one stays inside it.
    std::move_backward(place, m_problems + m_count, m_problems + m_count + 1);
    *place = {kind, at};
    ++m_count;
}
