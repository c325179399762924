// The fast forms of the string coder (see ZEPFastCoding_p.h): SSE2 loads of 8 and 16
// units, table lookups without data-dependent branches. Each does a stretch of text
// the way the plain loops of ZEPStringCoding.cpp define it, and stops at anything
// that needs a decision. The encoder's blocks of ASCII and of three-byte characters
// take SSSE3's byte shuffle, on the processors that have it (asked once); blocks of
// ASCII take AVX-512's compress first, where there is one, as do the decoder's blocks
// of ASCII and escapes of ASCII bytes.

#include "ZEPFastCoding_p.h"

#if ZEPBASE_FAST_CODING_SSE2

#include "ZEPCodingTables_p.h"

#include <emmintrin.h>
#include <tmmintrin.h>
// GCC 12 warns of the undefined lanes that its AVX-512 intrinsics start from.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>
#include <cstring>

using namespace zepcoding;

namespace {

// Copies the 8 units at `in` to `out` if all of them pass `Test`.
template <typename Test>
inline bool copyIfAll(const char16_t* in, char16_t* out, Test test)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    if (_mm_movemask_epi8(test(units)) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
    return true;
}

inline __m128i inRange(__m128i units, short low, short high)
{
    return _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(short(low - 1))),
                         _mm_cmplt_epi16(units, _mm_set1_epi16(short(high + 1))));
}

// The 64 plain characters. Setting bit 5 folds capitals onto small letters and
// nothing else onto them. Units from 0x8000 on compare as negative and fail.
inline __m128i plainUnits(__m128i units)
{
    const __m128i folded = _mm_or_si128(units, _mm_set1_epi16(0x20));
    return _mm_or_si128(
        _mm_or_si128(inRange(folded, 'a', 'z'), inRange(units, '0', '9')),
        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('-')), _mm_cmpeq_epi16(units, _mm_set1_epi16('_'))));
}

// ASCII units that decode to themselves: 0x01 to 0x7F except '!'.
inline __m128i literalUnits(__m128i units)
{
    return _mm_andnot_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('!')), inRange(units, 1, 0x7F));
}

// The 16 units at `p` as bytes: ASCII stays, every other unit becomes 0x80 to 0xFF or 0
// (packing saturates), none of which is plain, "!" or a separator.
inline __m128i bytesOf(const char16_t* p)
{
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
}

// Bytes from `low` to `low + count - 1`: shifted to the bottom of the signed range,
// they compare below -128 + count.
inline __m128i byteRange(__m128i bytes, char low, int count)
{
    return _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(char(0x80 - low))), _mm_set1_epi8(char(count - 128)));
}

// Which of 16 bytes are plain, as bytes of 0xFF and 0: as for plainUnits, setting bit
// 5 folds capitals onto small letters and nothing else onto them.
Q_ALWAYS_INLINE __m128i plainByteMask(__m128i bytes)
{
    return _mm_or_si128(
        _mm_or_si128(byteRange(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26), byteRange(bytes, '0', 10)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'))));
}

// Which of the 16 units at `p` are plain or `separator` (bytes of one ASCII unit), one
// bit per unit.
template <bool separated>
Q_ALWAYS_INLINE unsigned plainMask(const char16_t* p, __m128i separator)
{
    const __m128i bytes = bytesOf(p);
    __m128i plain = plainByteMask(bytes);
    if constexpr (separated)
        plain = _mm_or_si128(plain, _mm_cmpeq_epi8(bytes, separator));
    return unsigned(_mm_movemask_epi8(plain));
}

// The set bits of a 16-bit mask.
inline int bitsOf(unsigned mask)
{
    static constexpr struct Counts
    {
        uint8_t of[256];
        constexpr Counts()
            : of()
        {
            for (int byte = 0; byte < 256; ++byte)
                of[byte] = uint8_t((byte & 1) + (byte >> 1 & 1) + (byte >> 2 & 1) + (byte >> 3 & 1) + (byte >> 4 & 1)
                                   + (byte >> 5 & 1) + (byte >> 6 & 1) + (byte >> 7 & 1));
        }
    } counts;
    return counts.of[mask & 0xFF] + counts.of[(mask >> 8) & 0xFF];
}

// The index of the lowest set bit of `bits`, which is not 0.
inline unsigned lowestBit(unsigned bits)
{
    return unsigned(__builtin_ctz(bits));
}

// Which of the 16 units at `p` are literal (see literalUnits), one bit per unit.
Q_ALWAYS_INLINE unsigned literalMask(const char16_t* p)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(literalUnits(first), literalUnits(second))));
}

// Encodes the units from `p` up to `stop` one by one, as the plain loop does. False,
// with `p` at the unit, for a U+0000, which the plain loop takes. A pair may end past
// `stop`, up to `end`.
inline bool encodeUnits(const char16_t*& p, const char16_t* stop, const char16_t* end, char16_t*& o)
{
    while (p < stop) {
        if (!encodeUnit(p, end, o))
            return false;
    }
    return true;
}

// A character of two to four bytes whose bytes are escapes at `p`, `lead` being the
// first of them (at least 0xC2), written as one or two units. Only the well-formed
// forms: false for anything else, which the plain loop takes. Needs 12 units at `p`.
Q_ALWAYS_INLINE bool commonCharacter(const char16_t*& p, char16_t*& o, int lead)
{
    if (lead <= 0xDF) {
        if (p[3] != u'!')
            return false;
        const int next = hexPair(p[4], p[5]);
        if (!isContinuation(next))
            return false;
        *o++ = char16_t((lead & 0x1F) << 6 | (next & 0x3F));
        p += 6;
        return true;
    }
    if (p[3] != u'!' || p[6] != u'!')
        return false;
    const int second = hexPair(p[4], p[5]);
    const int third = hexPair(p[7], p[8]);
    if (!isContinuation(second) || !isContinuation(third))
        return false;
    if (lead <= 0xEF) {
        const unsigned code = unsigned(lead & 0x0F) << 12 | unsigned(second & 0x3F) << 6 | unsigned(third & 0x3F);
        // Overlong forms and surrogates are for Qt's decoder.
        if (code < 0x800 || code - 0xD800 < 0x800)
            return false;
        *o++ = char16_t(code);
        p += 9;
        return true;
    }
    if (lead > 0xF4 || p[9] != u'!')
        return false;
    const int fourth = hexPair(p[10], p[11]);
    if (!isContinuation(fourth))
        return false;
    const unsigned code = unsigned(lead & 0x07) << 18 | unsigned(second & 0x3F) << 12 | unsigned(third & 0x3F) << 6
        | unsigned(fourth & 0x3F);
    // Overlong forms and code points past U+10FFFF.
    if (code < 0x10000 || code > 0x10FFFF)
        return false;
    *o++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
    *o++ = char16_t(0xDC00 + (code & 0x3FF));
    p += 12;
    return true;
}

// Decodes the common text from `from` on, stopping 32 units before the end so that
// no read in here needs a bound check. The output never runs ahead of the input, so
// it has room for what is copied here too. `strict` takes only plain literals, and
// `separator` with `separated`.
//
// The text is taken 16 units at a time: where the units that are not literal stand is
// known for the whole window at once, so finding the next one does not wait for the
// previous load.
template <bool strict, bool separated = false>
inline void decodeCommon(const char16_t*& from, const char16_t* end, char16_t*& to, char separator)
{
    const char16_t* p = from;
    char16_t* o = to;
    const __m128i separatorBytes = _mm_set1_epi8(separator);
    while (end - p >= 32) {
        const unsigned literal = strict ? plainMask<separated>(p, separatorBytes) : literalMask(p);
        if (literal == 0xFFFFu) {
            std::memcpy(o, p, 16 * sizeof(char16_t));
            p += 16;
            o += 16;
            continue;
        }
        // Each step copies the literal run before the next unit that is not literal
        // (16 units whatever its length: the window has them) and, when that unit is a
        // "!", decodes the escape.
        const unsigned stops = (~literal & 0xFFFFu) | 0x10000u;
        unsigned position = 0;
        int byte = -1;
        for (;;) {
            const unsigned next = position + lowestBit(stops >> position);
            std::memcpy(o, p + position, 16 * sizeof(char16_t));
            o += next - position;
            position = next;
            if (position == 16 || p[position] != u'!')
                break;
            byte = hexPair(p[position + 1], p[position + 2]);
            if (byte <= 0 || byte >= 0x80)
                break;
            *o++ = char16_t(byte);
            position += 3;
            if (position >= 16)
                break;
        }
        p += position;
        if (position >= 16)
            continue;
        if (*p != u'!' || byte < 0xC2)
            break;
        // Non-ASCII characters, as long as they follow one another.
        bool common = true;
        while ((common = commonCharacter(p, o, byte))) {
            if (end - p < 32 || *p != u'!')
                break;
            byte = hexPair(p[1], p[2]);
            if (byte < 0xC2)
                break;
        }
        if (!common)
            break;
    }
    from = p;
    to = o;
}

// The last units of a text, fewer than decodeCommon needs, decoded the same way from a
// copy padded with zeros: a zero unit is neither literal nor a digit, so nothing past
// the end of the text is taken.
template <bool strict, bool separated = false>
Q_ALWAYS_INLINE void decodeTail(const char16_t*& from, const char16_t* end, char16_t*& to, char separator)
{
    constexpr qsizetype room = 64;
    char16_t in[room] = {};
    char16_t out[room];
    const qsizetype length = end - from;
    std::memcpy(in, from, std::size_t(length) * sizeof(char16_t));
    const char16_t* p = in;
    char16_t* o = out;
    decodeCommon<strict, separated>(p, in + room, o, separator);
    std::memcpy(to, out, std::size_t(o - out) * sizeof(char16_t));
    to += o - out;
    from += p - in;
}

} // namespace

namespace {

// Where the 72 units of the encoding of 8 characters of three UTF-8 bytes come from,
// in blocks of 16: byte j of a block is byte from[block][s][j] of source s (a, b, c of
// encodeBlocks, or the constant "!e"); 0x80 takes nothing.
struct CjkTables
{
    uint8_t from[5][4][16];
    constexpr CjkTables()
        : from()
    {
        // Source 0: a, 1: b, 2: c, 3: the constant "!e" (bytes 0 and 1).
        for (int j = 0; j < 80; ++j) {
            const int character = j / 9;
            const int slot = j % 9;
            int source = 3;
            int index = 0;
            switch (slot) {
            case 0:
            case 3:
            case 6:
                index = 0;
                break;
            case 1:
                index = 1;
                break;
            case 2:
                source = 0;
                index = character;
                break;
            case 4:
                source = 0;
                index = 8 + character;
                break;
            case 5:
                source = 1;
                index = character;
                break;
            case 7:
                source = 1;
                index = 8 + character;
                break;
            default:
                source = 2;
                index = character;
                break;
            }
            for (int s = 0; s < 4; ++s)
                from[j / 16][s][j % 16] = uint8_t(s == source && j < 72 ? index : 0x80);
        }
    }
};

alignas(16) constexpr CjkTables cjk;

// Where the bytes of a half block of 8 ASCII units go in their encoding, for each mask
// of which of them are escaped (bit i: unit i): output byte j is byte fromX[j] of X,
// which holds the units' first output bytes (the unit itself, or "!") and then their
// high hex digits, or byte fromY[j] of Y, their low hex digits; 0x80 takes nothing.
struct ExpandTables
{
    uint8_t fromX[256][32];
    uint8_t fromY[256][32];
    uint8_t length[256];

    constexpr ExpandTables()
        : fromX()
        , fromY()
        , length()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int j = 0;
            for (int i = 0; i < 8; ++i) {
                fromX[mask][j] = uint8_t(i);
                fromY[mask][j++] = 0x80;
                if (mask & (1 << i)) {
                    fromX[mask][j] = uint8_t(8 + i);
                    fromY[mask][j++] = 0x80;
                    fromX[mask][j] = 0x80;
                    fromY[mask][j++] = uint8_t(i);
                }
            }
            length[mask] = uint8_t(j);
            for (; j < 32; ++j) {
                fromX[mask][j] = 0x80;
                fromY[mask][j] = 0x80;
            }
        }
    }
};

constexpr ExpandTables expand;

// The hex digit, in lower case, of each byte from 0 to 15.
__attribute__((target("ssse3"))) inline __m128i hexDigits(__m128i nibbles)
{
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}

// Writes the 16 bytes of `bytes`, as 16 units.
__attribute__((target("ssse3"))) inline void storeUnits(char16_t* o, __m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, zero));
}

// Encodes blocks of 16 ASCII units without U+0000, and blocks of 8 characters of three
// UTF-8 bytes, as long as they follow one another; returns where it stopped. Writes up
// to 16 units past the end of what it encodes.
__attribute__((target("ssse3"))) const char16_t* encodeBlocks(const char16_t* p, const char16_t* end, char16_t*& to)
{
    char16_t* o = to;
    const __m128i none = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi8(0x0F);
    for (;;) {
        if (end - p >= 16) {
            const __m128i bytes = bytesOf(p);
            if (_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, none)) == 0xFFFF) {
                const __m128i plainBytes = plainByteMask(bytes);
                const unsigned plain = unsigned(_mm_movemask_epi8(plainBytes));
                if (plain == 0xFFFFu) {
                    storeUnits(o, bytes);
                    o += 16;
                    p += 16;
                    continue;
                }
                // Per byte: the unit itself or "!", its high and its low hex digit.
                const __m128i first
                    = _mm_or_si128(_mm_and_si128(plainBytes, bytes), _mm_andnot_si128(plainBytes, _mm_set1_epi8('!')));
                const __m128i high = hexDigits(_mm_and_si128(_mm_srli_epi16(bytes, 4), low));
                const __m128i lowDigits = hexDigits(_mm_and_si128(bytes, low));
                const unsigned escaped = ~plain & 0xFFFFu;
                for (int half = 0; half < 2; ++half) {
                    const unsigned mask = (escaped >> (8 * half)) & 0xFF;
                    const __m128i x = half ? _mm_unpackhi_epi64(first, high) : _mm_unpacklo_epi64(first, high);
                    const __m128i y = half ? _mm_srli_si128(lowDigits, 8) : lowDigits;
                    const auto* fromX = reinterpret_cast<const __m128i*>(expand.fromX[mask]);
                    const auto* fromY = reinterpret_cast<const __m128i*>(expand.fromY[mask]);
                    const __m128i head = _mm_or_si128(_mm_shuffle_epi8(x, _mm_loadu_si128(fromX)),
                                                      _mm_shuffle_epi8(y, _mm_loadu_si128(fromY)));
                    const __m128i tail = _mm_or_si128(_mm_shuffle_epi8(x, _mm_loadu_si128(fromX + 1)),
                                                      _mm_shuffle_epi8(y, _mm_loadu_si128(fromY + 1)));
                    storeUnits(o, head);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpacklo_epi8(tail, none));
                    o += expand.length[mask];
                }
                p += 16;
                continue;
            }
        }
        if (end - p < 8)
            break;
        // Eight characters of three bytes: U+0800 on, no surrogate. Each is written
        // "!e" and its first hex digit, then "!" and two digits twice.
        const __m128i units8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i surrogate
            = _mm_cmpeq_epi16(_mm_and_si128(units8, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
        const __m128i large
            = _mm_or_si128(_mm_cmpgt_epi16(units8, _mm_set1_epi16(0x7FF)), _mm_cmplt_epi16(units8, none));
        if (_mm_movemask_epi8(_mm_andnot_si128(surrogate, large)) != 0xFFFF)
            break;
        // The nibbles that differ from one character to the next, as bytes: the code
        // point's top four bits, then the second and the third byte's two hex digits.
        const __m128i top = _mm_srli_epi16(units8, 12);
        const __m128i second
            = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units8, 6), _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i third = _mm_or_si128(_mm_and_si128(units8, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i a = hexDigits(_mm_packus_epi16(top, _mm_srli_epi16(second, 4)));
        const __m128i b
            = hexDigits(_mm_packus_epi16(_mm_and_si128(second, _mm_set1_epi16(0x0F)), _mm_srli_epi16(third, 4)));
        const __m128i c = hexDigits(_mm_packus_epi16(_mm_and_si128(third, _mm_set1_epi16(0x0F)), none));
        // a: top digits (0-7), second's high digits (8-15); b: second's low digits (0-7),
        // third's high digits (8-15); c: third's low digits (0-7). Each output block of 16
        // bytes takes its bytes from a, b, c and the constant "!e".
        const __m128i marks = _mm_setr_epi8('!', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (int block = 0; block < 5; ++block) {
            const auto* from = reinterpret_cast<const __m128i*>(cjk.from[block]);
            const __m128i out = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(from)), _mm_shuffle_epi8(b, _mm_load_si128(from + 1))),
                _mm_or_si128(_mm_shuffle_epi8(c, _mm_load_si128(from + 2)),
                             _mm_shuffle_epi8(marks, _mm_load_si128(from + 3))));
            if (block < 4)
                storeUnits(o + 16 * block, out);
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 64), _mm_unpacklo_epi8(out, none));
        }
        o += 72;
        p += 8;
    }
    to = o;
    return p;
}

const bool kBlocks = __builtin_cpu_supports("ssse3");

// The AVX-512 forms of the ASCII blocks, where the processor and the system have its
// byte and word compress (VBMI2). Not on Windows, whose compilers do not keep the stack
// aligned for wide registers.
#if !defined(_WIN32)
#define ZEPBASE_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

const bool kWide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
    && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")
    && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");

// Each of the 128 ASCII bytes: 0x80 for a plain character, 0 for the others.
struct PlainTable
{
    uint8_t of[128];
    constexpr PlainTable()
        : of()
    {
        for (unsigned c = 0; c < 128; ++c)
            of[c] = zepformat::isPlainByte(c) ? 0x80 : 0;
    }
};

alignas(64) constexpr PlainTable plainTable;

// Which of 64 ASCII bytes are plain, one bit each.
ZEPBASE_WIDE_TARGET inline uint64_t plainBits(__m512i bytes)
{
    return _mm512_movepi8_mask(
        _mm512_permutex2var_epi8(_mm512_load_si512(plainTable.of), bytes, _mm512_load_si512(plainTable.of + 64)));
}

// Which of 64 bytes are marked (0x80) in the table of the 128 ASCII bytes `low`, `high`,
// one bit each; a byte past 0x7F is none.
ZEPBASE_WIDE_TARGET inline uint64_t markedBits(__m512i bytes, __m512i low, __m512i high)
{
    return _mm512_movepi8_mask(_mm512_andnot_si512(bytes, _mm512_permutex2var_epi8(low, bytes, high)));
}

// Which of 64 bytes are not ASCII or are zero, one bit each.
ZEPBASE_WIDE_TARGET inline uint64_t notAscii(__m512i bytes)
{
    return _mm512_cmpge_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(1)), _mm512_set1_epi8(0x7F));
}

// Adds the encoded length of blocks of 64 ASCII units without U+0000, and their
// escapes, to `units` and `escapes`; returns the first block that is not one.
ZEPBASE_WIDE_TARGET const char16_t* measureWide(const char16_t* p, const char16_t* end, qsizetype& units,
                                                qsizetype& escapes)
{
    qsizetype plain = 0;
    const char16_t* const from = p;
    for (; end - p >= 64; p += 64) {
        // Packing saturates: a unit past 0x7F becomes a byte from 0x80 on, or 0. The
        // order of the bytes does not matter for a count.
        const __m512i bytes = _mm512_packus_epi16(_mm512_loadu_si512(p), _mm512_loadu_si512(p + 32));
        if (notAscii(bytes) != 0)
            break;
        plain += _mm_popcnt_u64(plainBits(bytes));
    }
    const qsizetype escaped = (p - from) - plain;
    units += (p - from) + 2 * escaped;
    escapes += escaped;
    return p;
}

// Encodes 16 ASCII units without U+0000, `bytes`, whose plain ones are the set bits of
// `plain`, onto `o`. Each unit is spread to three bytes (itself or "!", its two hex
// digits), and the digits of the plain units are then squeezed out. Writes nothing
// past the encoding.
ZEPBASE_WIDE_TARGET Q_ALWAYS_INLINE void encodeWide16(__m128i bytes, unsigned plain, char16_t*& o)
{
    // Byte 3i + k of the spread form is byte i of the k-th 16 of [first, high, low].
    static constexpr struct Spread
    {
        uint8_t from[64];
        constexpr Spread()
            : from()
        {
            for (int j = 0; j < 64; ++j)
                from[j] = uint8_t(j < 48 ? (j % 3) * 16 + j / 3 : 63);
        }
    } spread;
    constexpr uint64_t kFirsts = 0x249249249249ull;
    const __m128i hex = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const unsigned escaped = ~plain & 0xFFFFu;
    const __m128i first = _mm_mask_blend_epi8(__mmask16(plain), _mm_set1_epi8('!'), bytes);
    const __m128i high = _mm_shuffle_epi8(hex, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(hex, _mm_and_si128(bytes, nibble));
    const __m512i parts = _mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(first), high, 1), low, 2);
    const uint64_t escapes = _pdep_u64(escaped, kFirsts);
    const __m512i encoded = _mm512_maskz_compress_epi8(kFirsts | escapes << 1 | escapes << 2,
                                                       _mm512_permutexvar_epi8(_mm512_loadu_si512(spread.from), parts));
    const unsigned length = 16 + 2 * unsigned(_mm_popcnt_u32(escaped));
    _mm512_mask_storeu_epi16(o, _bzhi_u32(~0u, length), _mm512_cvtepu8_epi16(_mm512_castsi512_si256(encoded)));
    if (length > 32)
        _mm256_mask_storeu_epi16(o + 32, __mmask16(_bzhi_u32(~0u, length - 32)),
                                 _mm256_cvtepu8_epi16(_mm512_extracti32x4_epi32(encoded, 2)));
    o += length;
}

// Encodes blocks of 32 ASCII units without U+0000, then blocks of 16; returns the first
// block that is not one.
ZEPBASE_WIDE_TARGET const char16_t* encodeWide(const char16_t* p, const char16_t* end, char16_t*& to)
{
    char16_t* o = to;
    for (; end - p >= 32; p += 32) {
        const __m512i units = _mm512_loadu_si512(p);
        const __m512i bytes = _mm512_castsi256_si512(_mm512_cvtusepi16_epi8(units));
        if (uint32_t(notAscii(bytes)) != 0)
            break;
        const uint32_t plain = uint32_t(plainBits(bytes));
        if (plain == ~0u) {
            _mm512_storeu_si512(o, units);
            o += 32;
            continue;
        }
        encodeWide16(_mm512_castsi512_si128(bytes), plain & 0xFFFFu, o);
        encodeWide16(_mm512_extracti32x4_epi32(bytes, 1), plain >> 16, o);
    }
    for (; end - p >= 16; p += 16) {
        const __m512i bytes
            = _mm512_castsi128_si512(_mm256_cvtusepi16_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
        if (uint16_t(notAscii(bytes)) != 0)
            break;
        encodeWide16(_mm512_castsi512_si128(bytes), unsigned(plainBits(bytes)) & 0xFFFFu, o);
    }
    to = o;
    return p;
}

// Decodes blocks of 32 units that hold only ASCII literals but zero and escapes of ASCII
// bytes but zero, the last escape's digits perhaps past the block; leaves `from` at the
// first block that holds anything else, or where fewer units are left than a block.
// `strict` takes only the plain characters and `separator` (ASCII, or 0 for none) as
// literals, as decodeStrict does.
template <bool strict>
ZEPBASE_WIDE_TARGET void decodeWide(const char16_t*& from, const char16_t* end, char16_t*& to, char16_t separator)
{
    const char16_t* p = from;
    char16_t* o = to;
    const __m512i zero = _mm512_set1_epi16('0');
    // No separator: "-", which is plain anyway.
    const __m512i separators = _mm512_set1_epi16(short(separator ? separator : u'-'));
    // The plain table with "!" and the separator marked too, for the check of 64 units
    // at once below.
    const __m512i plainLow = _mm512_load_si512(plainTable.of);
    const __m512i plainHigh = _mm512_load_si512(plainTable.of + 64);
    const uint64_t separatorBit = separator != 0 && separator < 128 ? uint64_t(1) << (separator % 64) : 0;
    const __m512i standsLow = _mm512_mask_mov_epi8(plainLow, uint64_t(1) << '!' | (separator < 64 ? separatorBit : 0),
                                                   _mm512_set1_epi8(char(0x80)));
    const __m512i standsHigh
        = _mm512_mask_mov_epi8(plainHigh, separator >= 64 ? separatorBit : 0, _mm512_set1_epi8(char(0x80)));
    // The digits at the start of a block of an escape at the end of the one before,
    // one bit each: blocks are taken 32 units apart, so that where the next one starts
    // does not wait for this one.
    uint32_t carried = 0;
    // How many blocks from `p` on are known to hold only plain units, "!" and the
    // separator (`strict` only): one lookup of 64 units costs less than the two that
    // tell where each block's other units stand, which are left for blocks that have
    // some.
    int standing = 0;
    while (end - p >= 34) {
        const __m512i units = _mm512_loadu_si512(p);
        const __m512i high = _mm512_sub_epi16(_mm512_loadu_si512(p + 1), zero);
        const __m512i low = _mm512_loadu_si512(p + 2);
        const __mmask32 bangs = _mm512_cmpeq_epi16_mask(units, _mm512_set1_epi16('!'));
        __mmask32 literal = ~__mmask32(0);
        if constexpr (strict) {
            if (standing == 0 && end - p >= 64) {
                // Packing saturates, as below; the order of the bytes does not matter.
                const __m512i bytes = _mm512_packus_epi16(units, _mm512_loadu_si512(p + 32));
                if (markedBits(bytes, standsLow, standsHigh) == ~uint64_t(0))
                    standing = 2;
            }
            if (standing > 0) {
                --standing;
            } else {
                // As bytes, which saturate.
                const __m512i bytes = _mm512_castsi256_si512(_mm512_cvtusepi16_epi8(units));
                literal
                    = __mmask32(markedBits(bytes, plainLow, plainHigh)) | _mm512_cmpeq_epi16_mask(units, separators);
            }
        } else {
            literal = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(units, _mm512_set1_epi16(1)), _mm512_set1_epi16(0x7F));
        }
        // The low digit of either case: setting bit 5 folds "A" to "F" onto "a" to "f".
        const __m512i lowDigit = _mm512_sub_epi16(low, zero);
        const __m512i lowLetter
            = _mm512_sub_epi16(_mm512_or_si512(low, _mm512_set1_epi16(0x20)), _mm512_set1_epi16('a' - 10));
        const __mmask32 isDigit = _mm512_cmplt_epu16_mask(lowDigit, _mm512_set1_epi16(10));
        const __mmask32 isLetter
            = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(lowLetter, _mm512_set1_epi16(10)), _mm512_set1_epi16(6));
        const __m512i value
            = _mm512_or_si512(_mm512_slli_epi16(high, 4), _mm512_mask_blend_epi16(isDigit, lowLetter, lowDigit));
        const __mmask32 escapes = bangs & _mm512_cmplt_epu16_mask(high, _mm512_set1_epi16(8)) & (isDigit | isLetter)
            & _mm512_cmpneq_epi16_mask(value, _mm512_setzero_si512());
        // Digits carried over are hex digits, which pass as literals.
        if (escapes != bangs || (literal | bangs) != 0xFFFFFFFFu)
            break;
        // Whole stores: the output never runs ahead of the input, so they only cover
        // units already read.
        if ((escapes | carried) == 0) {
            _mm512_storeu_si512(o, units);
            o += 32;
            p += 32;
            continue;
        }
        const uint64_t digits = uint64_t(escapes) << 1 | uint64_t(escapes) << 2 | carried;
        const uint32_t kept = ~uint32_t(digits);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi16(kept, _mm512_mask_blend_epi16(escapes, units, value)));
        o += _mm_popcnt_u32(kept);
        carried = uint32_t(digits >> 32);
        p += 32;
    }
    // The digits of the last escape taken.
    from = p + _mm_popcnt_u32(carried);
    to = o;
}
#else
const bool kWide = false;

inline const char16_t* measureWide(const char16_t* p, const char16_t*, qsizetype&, qsizetype&)
{
    return p;
}

inline const char16_t* encodeWide(const char16_t* p, const char16_t*, char16_t*&)
{
    return p;
}

template <bool strict>
inline void decodeWide(const char16_t*&, const char16_t*, char16_t*&, char16_t)
{
}
#endif

} // namespace

const char16_t* zepfast::encode(const char16_t* p, const char16_t* end, char16_t*& to)
{
    char16_t* o = to;
    while (p < end) {
        if (kWide)
            p = encodeWide(p, end, o);
        if (kBlocks) {
            p = encodeBlocks(p, end, o);
            if (p == end)
                break;
        }
        // Eight units at a time while they are all plain; otherwise one by one up to
        // the end of those eight. Short runs go through the table instead, which keeps
        // the loop free of data-dependent steps.
        const bool wide = end - p >= 8;
        if (wide && copyIfAll(p, o, plainUnits)) {
            p += 8;
            o += 8;
            continue;
        }
        if (!encodeUnits(p, wide ? p + 8 : end, end, o))
            break;
    }
    to = o;
    return p;
}

void zepfast::decode(const char16_t*& from, const char16_t* end, char16_t*& to)
{
    if (kWide)
        decodeWide<false>(from, end, to, 0);
    decodeCommon<false>(from, end, to, '-');
    if (end - from < 32)
        decodeTail<false>(from, end, to, '-');
}

void zepfast::decodeStrict(const char16_t*& from, const char16_t* end, char16_t*& to, char16_t separator)
{
    if (kWide)
        decodeWide<true>(from, end, to, separator);
    if (separator == 0) {
        decodeCommon<true>(from, end, to, 0);
        if (end - from < 32)
            decodeTail<true>(from, end, to, 0);
        return;
    }
    decodeCommon<true, true>(from, end, to, char(separator));
    if (end - from < 32)
        decodeTail<true, true>(from, end, to, char(separator));
}

const char16_t* zepfast::findAny(const char16_t* from, const char16_t* end, char16_t first, char16_t second,
                                 char16_t third)
{
    // The three are ASCII (the reader's separators), so 16 units are looked at as 16
    // bytes. Nothing is taken for one of them that is not.
    if ((first | second | third) >= 0x80)
        return from;
    const __m128i firstBytes = _mm_set1_epi8(char(first));
    const __m128i secondBytes = _mm_set1_epi8(char(second));
    const __m128i thirdBytes = _mm_set1_epi8(char(third));
    const char16_t* p = from;
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = bytesOf(p);
        const unsigned found = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, firstBytes), _mm_cmpeq_epi8(bytes, secondBytes)),
                         _mm_cmpeq_epi8(bytes, thirdBytes))));
        if (found)
            return p + lowestBit(found);
    }
    return p;
}

void zepfast::copyPlain(const char16_t*& from, const char16_t* end, char16_t*& to)
{
    const __m128i none = _mm_setzero_si128();
    const char16_t* p = from;
    char16_t* o = to;
    while (end - p >= 16) {
        const unsigned plain = plainMask<false>(p, none);
        std::memcpy(o, p, 16 * sizeof(char16_t));
        if (plain != 0xFFFFu) {
            const unsigned run = lowestBit(~plain & 0xFFFFu);
            p += run;
            o += run;
            break;
        }
        p += 16;
        o += 16;
    }
    from = p;
    to = o;
}

const char16_t* zepfast::skipPlain(const char16_t* from, const char16_t* end)
{
    const __m128i none = _mm_setzero_si128();
    const char16_t* p = from;
    for (; end - p >= 16; p += 16) {
        if (plainMask<false>(p, none) != 0xFFFFu)
            break;
    }
    return p;
}

namespace {

// Which of 16 bytes are hex digits of either case: setting bit 5 folds "A" to "F" onto
// "a" to "f" and nothing else onto them.
Q_ALWAYS_INLINE __m128i hexByteMask(__m128i bytes)
{
    return _mm_or_si128(byteRange(bytes, '0', 10), byteRange(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 6));
}

// Copies the `count` units, fewer than 16, at `from` to `to` with two overlapping moves
// of the widest size that fits.
template <typename Chunk>
Q_ALWAYS_INLINE void copyOverlapping(char16_t* to, const char16_t* from, qsizetype count)
{
    constexpr qsizetype units = qsizetype(sizeof(Chunk) / sizeof(char16_t));
    Chunk head;
    Chunk tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + count - units, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + count - units, &tail, sizeof tail);
}

inline void copyShort(char16_t* to, const char16_t* from, qsizetype count)
{
    if (count >= 8)
        copyOverlapping<__m128i>(to, from, count);
    else if (count >= 4)
        copyOverlapping<uint64_t>(to, from, count);
    else if (count >= 2)
        copyOverlapping<uint32_t>(to, from, count);
    else if (count == 1)
        *to = *from;
}

// Which of 16 units are plain, "," or the "!" of an escape of a nonzero ASCII byte (a
// first digit from 0 to 7, not "00"), one bit each, given their bytes and the bytes
// one and two units after each; `comma` gets the commas.
Q_ALWAYS_INLINE unsigned cleanUnits(__m128i here, __m128i high, __m128i low, unsigned& comma)
{
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i commas = _mm_cmpeq_epi8(here, _mm_set1_epi8(','));
    const __m128i zeroByte = _mm_and_si128(_mm_cmpeq_epi8(high, zero), _mm_cmpeq_epi8(low, zero));
    const __m128i escape = _mm_andnot_si128(zeroByte, _mm_and_si128(byteRange(high, '0', 8), hexByteMask(low)));
    const __m128i bang = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('!')), escape);
    comma = unsigned(_mm_movemask_epi8(commas));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(plainByteMask(here), commas), bang)));
}

// Counts the commas before the first of the `count` units that `clean` leaves out;
// returns that unit's index, or `count`.
Q_ALWAYS_INLINE unsigned takeClean(unsigned clean, unsigned comma, unsigned count, qsizetype& commas)
{
    const unsigned valid = (1u << count) - 1;
    const unsigned stops = (~clean & valid) | (1u << count);
    const unsigned first = lowestBit(stops);
    commas += bitsOf(comma & valid & ((1u << first) - 1));
    return first;
}

} // namespace

const char16_t* zepfast::skipCleanItems(const char16_t* from, const char16_t* end, qsizetype& commas)
{
    const char16_t* p = from;
    unsigned comma = 0;
    for (; end - p >= 18; p += 16) {
        const unsigned clean = cleanUnits(bytesOf(p), bytesOf(p + 1), bytesOf(p + 2), comma);
        const unsigned taken = takeClean(clean, comma, 16, commas);
        if (taken < 16)
            return p + taken;
    }
    // A short text from a copy padded with zeros, which are none of the three.
    if (end - from < 16) {
        char16_t padded[16] = {};
        copyShort(padded, p, end - p);
        const __m128i here = bytesOf(padded);
        const unsigned clean = cleanUnits(here, _mm_srli_si128(here, 1), _mm_srli_si128(here, 2), comma);
        return p + takeClean(clean, comma, unsigned(end - p), commas);
    }
    // The last units through windows of 16 that end at the text's end or before it,
    // the digits after each unit shifted in, zeros past the window.
    if (end - p >= 16) {
        const __m128i here = bytesOf(p);
        const unsigned clean = cleanUnits(here, _mm_srli_si128(here, 1), _mm_srli_si128(here, 2), comma);
        const unsigned taken = takeClean(clean, comma, 14, commas);
        p += taken;
        if (taken < 14)
            return p;
    }
    const qsizetype left = end - p;
    if (left == 0)
        return p;
    const __m128i here = bytesOf(end - 16);
    const unsigned clean = cleanUnits(here, _mm_srli_si128(here, 1), _mm_srli_si128(here, 2), comma);
    const unsigned skipped = unsigned(16 - left);
    return p + takeClean(clean >> skipped, comma >> skipped, unsigned(left), commas);
}

const char16_t* zepfast::measure(const char16_t* from, const char16_t* end, qsizetype& units, qsizetype& escapes)
{
    // Sixteen units at a time while they are all ASCII but zero, eight while they are
    // all characters of three UTF-8 bytes: the two shapes of nearly all text.
    const __m128i none = _mm_setzero_si128();
    const char16_t* p = kWide ? measureWide(from, end, units, escapes) : from;
    while (end - p >= 16) {
        // As bytes, ASCII but zero is 1 to 0x7F: every other unit packs to 0 or to a
        // byte from 0x80 on, negative as a signed byte.
        const __m128i bytes = bytesOf(p);
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, none)) == 0xFFFF) {
            const int escaped = 16 - bitsOf(unsigned(_mm_movemask_epi8(plainByteMask(bytes))));
            units += 16 + 2 * escaped;
            escapes += escaped;
            p += 16;
            continue;
        }
        // From U+0800 on, surrogates left out: they compare as negative units.
        bool wide = true;
        for (int half = 0; half < 2 && wide; ++half) {
            const __m128i units8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * half));
            const __m128i surrogate
                = _mm_cmpeq_epi16(_mm_and_si128(units8, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
            const __m128i large
                = _mm_or_si128(_mm_cmpgt_epi16(units8, _mm_set1_epi16(0x7FF)), _mm_cmplt_epi16(units8, none));
            wide = _mm_movemask_epi8(_mm_andnot_si128(surrogate, large)) == 0xFFFF;
        }
        if (!wide)
            break;
        units += 16 * 9;
        escapes += 16 * 3;
        p += 16;
    }
    return p;
}

const char16_t* zepfast::count(const char16_t* from, const char16_t* end, char16_t unit, qsizetype& count)
{
    const __m128i units = _mm_set1_epi8(char(unit));
    const char16_t* p = from;
    for (; end - p >= 16; p += 16)
        count += bitsOf(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytesOf(p), units))));
    return p;
}

#endif // ZEPBASE_FAST_CODING_SSE2
