#include <zepbase/ZEPStrings.h>

#include "ZEPStringCoding_p.h"
#include "foundation/ZEPText_p.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define ZEPBASE_CODING_SSE2 1
#endif

// The encoder and decoder work on the UTF-16 units of the text and produce or read
// the UTF-8 bytes that the format is defined on without building them in a buffer.
// Whenever the UTF-16 form is not an exact stand-in for those bytes (a lone
// surrogate, a non-ASCII character inside an encoded text, malformed UTF-8 after
// decoding, an odd escape inside a character) they start again on the bytes from
// QString::toUtf8 and leave every UTF-8 decision to Qt, so the results are Qt's in
// every case. The fast forms only cover what is well-formed.

namespace {

struct CodingTables
{
    // What each byte becomes: '!' and two lower-case hex digits, or for a plain
    // character that character alone. Four units each, so that an entry is copied
    // with a single 8-byte write; only the first `width` units count.
    char16_t output[256][4];
    uint8_t width[256];
    // A hex digit of either case in the high and in the low position of a byte, for
    // the ASCII units: the sum of the two entries is the byte, and negative when
    // either unit is not a digit.
    int16_t hexHigh[128];
    int16_t hexLow[128];

    constexpr CodingTables()
        : output()
        , width()
        , hexHigh()
        , hexLow()
    {
        const char digits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            const bool plain
                = b == '-' || b == '_' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            if (plain) {
                output[b][0] = char16_t(b);
                width[b] = 1;
            } else {
                output[b][0] = u'!';
                output[b][1] = char16_t(digits[b >> 4]);
                output[b][2] = char16_t(digits[b & 15]);
                width[b] = 3;
            }
            if (b < 128) {
                const int digit = b >= '0' && b <= '9' ? b - '0'
                    : b >= 'a' && b <= 'f'             ? b - 'a' + 10
                    : b >= 'A' && b <= 'F'             ? b - 'A' + 10
                                                       : -1;
                hexHigh[b] = int16_t(digit < 0 ? -0x1000 : digit << 4);
                hexLow[b] = int16_t(digit < 0 ? -0x1000 : digit);
            }
        }
    }
};

constexpr CodingTables tables;

#if ZEPBASE_CODING_SSE2
// Copies the 8 units at `in` to `out` and returns how many of them, from the
// first on, pass `Test`. Both ends must have room for 8 units.
template <typename Test>
inline int copyRun(const char16_t* in, char16_t* out, Test test)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
    const unsigned passing = unsigned(_mm_movemask_epi8(test(units)));
    return __builtin_ctz(~passing | 0x10000u) / 2;
}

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
#endif

// The index of the lowest set bit of `bits`, which is not 0.
inline unsigned lowestBit(unsigned bits)
{
#if defined(__GNUC__) || defined(__clang__)
    return unsigned(__builtin_ctz(bits));
#else
    unsigned n = 0;
    while (!(bits & 1u)) {
        bits >>= 1;
        ++n;
    }
    return n;
#endif
}

// ---- encoding --------------------------------------------------------------

// Input units handled between two capacity checks. A unit costs at most 9 output
// units (three escapes); a surrogate pair that starts on the last unit of a chunk
// reads one unit past it (+3), and the last 8-byte write may reach one unit past
// the output (+1). Plain characters are copied 8 units at a time only while 8
// input units of the chunk remain, which the bound covers.
constexpr qsizetype encodeChunk = 256;
constexpr qsizetype encodeBound(qsizetype units)
{
    return 9 * units + 4;
}

// Writes the encoded form of one byte. No branch on the kind of byte: mixed text
// would mispredict it constantly.
inline char16_t* putByte(char16_t* out, unsigned byte)
{
    std::memcpy(out, tables.output[byte], sizeof tables.output[byte]);
    return out + tables.width[byte];
}

// For bytes of multi-byte characters, which are never plain.
inline char16_t* putEscape(char16_t* out, unsigned byte)
{
    std::memcpy(out, tables.output[byte], sizeof tables.output[byte]);
    return out + 3;
}

// Encodes the UTF-8 bytes from Qt's own conversion; used for texts that hold a lone
// surrogate, whose bytes Qt decides.
void appendEncodedBytes(QString& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    const void* zero = std::memchr(bytes, 0, std::size_t(utf8.size()));
    const qsizetype length = zero ? static_cast<const unsigned char*>(zero) - bytes : utf8.size();

    const qsizetype start = out.size();
    out.resize(start + 3 * length + 1);
    char16_t* const base = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = base + start;
    for (qsizetype i = 0; i < length; ++i)
        o = putByte(o, bytes[i]);
    out.resize(o - base);
}

} // namespace

void ZEPStringCoding::appendEncoded(QString& out, QStringView text)
{
    const qsizetype start = out.size();
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    qsizetype written = start;

    while (p < end) {
        const char16_t* const chunkEnd = p + std::min<qsizetype>(end - p, encodeChunk);
        out.resize(written + encodeBound(chunkEnd - p));
        char16_t* const base = reinterpret_cast<char16_t*>(out.data());
        char16_t* o = base + written;
        while (p < chunkEnd) {
            // Eight units at a time while they are all plain; otherwise one by one
            // up to the end of those eight. Short runs go through the table instead,
            // which keeps the loop free of data-dependent steps.
            const char16_t* blockEnd = chunkEnd;
#if ZEPBASE_CODING_SSE2
            if (chunkEnd - p >= 8) {
                if (copyIfAll(p, o, plainUnits)) {
                    p += 8;
                    o += 8;
                    continue;
                }
                blockEnd = p + 8;
            }
#endif
            while (p < blockEnd) {
                const unsigned u = *p++;
                if (u < 0x80) {
                    if (u == 0) {
                        out.resize(o - base);
                        return;
                    }
                    o = putByte(o, u);
                } else if (u < 0x800) {
                    o = putEscape(o, 0xC0 | (u >> 6));
                    o = putEscape(o, 0x80 | (u & 0x3F));
                } else if (u < 0xD800 || u > 0xDFFF) {
                    o = putEscape(o, 0xE0 | (u >> 12));
                    o = putEscape(o, 0x80 | ((u >> 6) & 0x3F));
                    o = putEscape(o, 0x80 | (u & 0x3F));
                } else if (u < 0xDC00 && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                    const unsigned code = 0x10000 + ((u - 0xD800) << 10) + (unsigned(*p++) - 0xDC00);
                    o = putEscape(o, 0xF0 | (code >> 18));
                    o = putEscape(o, 0x80 | ((code >> 12) & 0x3F));
                    o = putEscape(o, 0x80 | ((code >> 6) & 0x3F));
                    o = putEscape(o, 0x80 | (code & 0x3F));
                } else {
                    out.resize(start);
                    appendEncodedBytes(out, text);
                    return;
                }
            }
        }
        written = o - base;
    }
    out.resize(written);
}

// ---- decoding --------------------------------------------------------------

namespace {

enum class DecodeEnd {
    Complete,  // the whole text was read
    BadEscape, // an escape did not read as a number
    GaveUp,    // the UTF-16 form cannot stand in for the bytes: use the byte path
};

struct Decoded
{
    DecodeEnd end;
    QString text;
    QString escapeText; // for BadEscape
};

// Reads the escape text of 0 to 2 characters that starts at `digits` by Qt's number
// rules (sign, blanks...). Returns the byte, or -1 with `text` set when it is not a
// number. The text stops at the end of the input or at a zero unit.
template <typename Unit>
int parseEscape(const Unit* digits, const Unit* end, qsizetype& count, QString& text)
{
    count = 0;
    while (count < 2 && digits + count < end && digits[count] != 0)
        ++count;
    if constexpr (sizeof(Unit) == 1) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(digits), count);
    } else {
        text = QString(count, Qt::Uninitialized);
        std::copy(digits, digits + count, reinterpret_cast<char16_t*>(text.data()));
    }
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? (value & 0xFF) : -1;
}

// The byte that two hex digits stand for, or a negative number.
inline int hexPair(unsigned high, unsigned low)
{
    if ((high | low) >= 0x80)
        return -1;
    return tables.hexHigh[high] + tables.hexLow[low];
}

// The byte of a "!" and two hex digits at `p`, or a negative number.
inline int hexEscape(const char16_t* p, const char16_t* end)
{
    if (end - p < 3 || p[0] != u'!')
        return -1;
    return hexPair(p[1], p[2]);
}

inline bool isContinuation(int byte)
{
    return (unsigned(byte) & ~0x3Fu) == 0x80;
}

// Which of the 16 units at `p` are literal (see literalUnits), one bit per unit.
inline unsigned literalMask(const char16_t* p)
{
#if ZEPBASE_CODING_SSE2
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(literalUnits(first), literalUnits(second))));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i)
        mask |= unsigned(p[i] != u'!' && unsigned(p[i]) - 1 < 0x7F) << i;
    return mask;
#endif
}

// A character of two to four bytes whose bytes are escapes at `p`, `lead` being the
// first of them (at least 0xC2), written as one or two units. Only the well-formed
// forms: false for anything else, which the careful reading takes. Needs 12 units at
// `p`.
inline bool commonCharacter(const char16_t*& p, char16_t*& o, int lead)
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

// Decodes from `p` on while the text holds only what nearly all encoded text is made
// of: literal ASCII, escapes of ASCII bytes other than zero, and well-formed
// characters of two to four bytes. Stops at anything else, and 32 units before the
// end, so that no read in here needs a bound check; the careful reading goes on from
// there. The output never runs ahead of the input, so it has room for what is copied
// here too.
//
// The text is taken 16 units at a time: where the units that are not literal stand is
// known for the whole window at once, so finding the next one does not wait for the
// previous load.
inline void decodeCommon(const char16_t*& from, const char16_t* end, char16_t*& to)
{
    const char16_t* p = from;
    char16_t* o = to;
    while (end - p >= 32) {
        const unsigned literal = literalMask(p);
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
inline void decodeTail(const char16_t*& from, const char16_t* end, char16_t*& to)
{
    constexpr qsizetype room = 64;
    char16_t in[room] = {};
    char16_t out[room];
    const qsizetype length = end - from;
    std::memcpy(in, from, std::size_t(length) * sizeof(char16_t));
    const char16_t* p = in;
    char16_t* o = out;
    decodeCommon(p, in + room, o);
    std::memcpy(to, out, std::size_t(o - out) * sizeof(char16_t));
    to += o - out;
    from += p - in;
}

// An escape whose text is not two hex digits, read by Qt's rules. The escape text
// is ASCII here, or the UTF-16 form does not give its bytes.
int unusualEscape(const char16_t*& p, const char16_t* end, Decoded& result)
{
    const char16_t* const digits = p + 1;
    for (const char16_t* d = digits; d < end && d < digits + 2 && *d != 0; ++d) {
        if (*d >= 0x80) {
            result.end = DecodeEnd::GaveUp;
            return -1;
        }
    }
    qsizetype count = 0;
    const int value = parseEscape(digits, end, count, result.escapeText);
    if (value < 0)
        result.end = DecodeEnd::BadEscape;
    p = digits + count;
    return value;
}

// After a decoded zero byte the text has ended, but a later bad escape is still
// reported.
void checkRest(const char16_t* p, const char16_t* end, Decoded& result)
{
    while (p < end && *p != 0) {
        if (*p != u'!') {
            ++p;
        } else if (hexEscape(p, end) >= 0) {
            p += 3;
        } else if (unusualEscape(p, end, result) < 0) {
            return;
        }
    }
}

// Decodes well-formed text straight from UTF-16 to UTF-16. Output never needs more
// units than the input has: each decoded byte takes at least one input unit.
Decoded decodeDirect(QStringView encoded)
{
    Decoded result{DecodeEnd::Complete, QString(encoded.size(), Qt::Uninitialized), QString()};
    char16_t* const base = reinterpret_cast<char16_t*>(result.text.data());
    char16_t* o = base;
    const char16_t* p = encoded.utf16();
    const char16_t* const end = p + encoded.size();

    while (p < end) {
        decodeCommon(p, end, o);
        if (end - p < 32)
            decodeTail(p, end, o);
        if (p == end)
            break;
        // One literal run, escape or character at a time from here on, up to the
        // next stretch of common text.
        const unsigned u = *p;
        if (u != u'!') {
            if (u - 1 >= 0x7F) {
                if (u != 0)
                    result.end = DecodeEnd::GaveUp;
                break;
            }
#if ZEPBASE_CODING_SSE2
            if (end - p >= 8) {
                const int run = copyRun(p, o, literalUnits);
                p += run;
                o += run;
                continue;
            }
#endif
            *o++ = char16_t(u);
            ++p;
            continue;
        }
        int lead = hexEscape(p, end);
        if (lead >= 0) {
            p += 3;
        } else {
            lead = unusualEscape(p, end, result);
            if (lead < 0)
                break;
        }
        if (lead < 0x80) {
            if (lead == 0) {
                checkRest(p, end, result);
                break;
            }
            *o++ = char16_t(lead);
            continue;
        }
        // A multi-byte character: its continuation bytes must follow as plain hex
        // escapes within the ranges that exclude overlong forms, surrogates and
        // code points past U+10FFFF. Anything else is for Qt's decoder.
        int pending;
        unsigned code;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            pending = 1;
            code = unsigned(lead) & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            pending = 2;
            code = unsigned(lead) & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            pending = 3;
            code = unsigned(lead) & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            result.end = DecodeEnd::GaveUp;
            break;
        }
        for (; pending > 0; --pending) {
            const int next = hexEscape(p, end);
            if (next < int(low) || next > int(high))
                break;
            code = (code << 6) | (unsigned(next) & 0x3F);
            low = 0x80;
            high = 0xBF;
            p += 3;
        }
        if (pending > 0) {
            result.end = DecodeEnd::GaveUp;
            break;
        }
        if (code >= 0x10000) {
            *o++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *o++ = char16_t(code);
        }
    }

    result.text.resize(o - base);
    zeptext::trimSlack(result.text);
    return result;
}

// QString::fromUtf8, except that leading byte-order marks stay in the text (Qt
// drops one, which would lose a character the encoder wrote).
QString utf8ToString(const char* bytes, qsizetype length)
{
    static const bool qtDropsBom = QString::fromUtf8("\xEF\xBB\xBF", 3).isEmpty();
    qsizetype marks = 0;
    if (qtDropsBom) {
        while (length - 3 * marks >= 3 && std::memcmp(bytes + 3 * marks, "\xEF\xBB\xBF", 3) == 0)
            ++marks;
    }
    if (marks == 0)
        return QString::fromUtf8(bytes, length);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(bytes + 3 * marks, length - 3 * marks);
}

// The decoding as the format defines it, on the UTF-8 bytes of the encoded text:
// every byte but "!" stands for itself, and the decoded bytes go to Qt's decoder.
Decoded decodeBytes(QStringView encoded)
{
    const QByteArray utf8 = encoded.toUtf8();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.constData());
    const auto* const end = p + utf8.size();
    QByteArray bytes(utf8.size(), Qt::Uninitialized);
    char* const base = bytes.data();
    char* o = base;
    bool ended = false;
    Decoded result{DecodeEnd::Complete, QString(), QString()};

    while (p < end && *p != 0) {
        int byte = *p;
        if (byte == '!') {
            qsizetype count = 0;
            byte = parseEscape(p + 1, end, count, result.escapeText);
            if (byte < 0) {
                result.end = DecodeEnd::BadEscape;
                break;
            }
            p += 1 + count;
        } else {
            ++p;
        }
        if (byte == 0)
            ended = true;
        else if (!ended)
            *o++ = char(byte);
    }
    result.text = utf8ToString(base, o - base);
    return result;
}

} // namespace

QString ZEPStringCoding::decode(QStringView encoded)
{
    Decoded decoded = decodeDirect(encoded);
    if (decoded.end == DecodeEnd::GaveUp)
        decoded = decodeBytes(encoded);
    if (decoded.end == DecodeEnd::BadEscape) {
        ZEPBase::logError(QString(QLatin1String("Could not decode escape in string: %1 (%2)"))
                              .arg(encoded.toString())
                              .arg(decoded.escapeText));
    }
    return decoded.text;
}

qsizetype ZEPStringCoding::decodeAscii(QStringView encoded, char* out, qsizetype capacity)
{
    const char16_t* p = encoded.utf16();
    const char16_t* const end = p + encoded.size();
    qsizetype length = 0;
    while (p < end) {
        unsigned unit = *p;
        if (unit == u'!') {
            const int byte = hexEscape(p, end);
            if (byte <= 0 || byte >= 0x80)
                return -1;
            unit = unsigned(byte);
            p += 3;
        } else {
            if (unit - 1 >= 0x7F)
                return -1;
            ++p;
        }
        if (length == capacity)
            return -1;
        out[length++] = char(unit);
    }
    return length;
}

const char16_t* ZEPStringCoding::findAny(const char16_t* from, const char16_t* end, char16_t first, char16_t second,
                                         char16_t third)
{
    const char16_t* p = from;
#if ZEPBASE_CODING_SSE2
    const __m128i firstUnits = _mm_set1_epi16(short(first));
    const __m128i secondUnits = _mm_set1_epi16(short(second));
    const __m128i thirdUnits = _mm_set1_epi16(short(third));
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned found = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, firstUnits), _mm_cmpeq_epi16(units, secondUnits)),
                         _mm_cmpeq_epi16(units, thirdUnits))));
        if (found)
            return p + lowestBit(found) / 2;
    }
#endif
    while (p < end && *p != first && *p != second && *p != third)
        ++p;
    return p;
}

QString marshalString(const QString& text)
{
    QString encoded;
    encoded.reserve(text.size() + encodeBound(std::min<qsizetype>(text.size(), encodeChunk)));
    ZEPStringCoding::appendEncoded(encoded, text);
    zeptext::trimSlack(encoded);
    return encoded;
}

QString unmarshalString(const QString& encoded)
{
    return ZEPStringCoding::decode(encoded);
}

QString marshalStringList(const QStringList& items)
{
    qsizetype estimate = 16;
    for (const QString& item : items)
        estimate += item.size() + 1;
    QString encoded;
    encoded.reserve(estimate + encodeBound(encodeChunk));
    encoded.append(QLatin1Char('#'));
    encoded.append(QString::number(items.size()));
    encoded.append(QLatin1Char(':'));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            encoded.append(QLatin1Char(','));
        ZEPStringCoding::appendEncoded(encoded, items.at(i));
    }
    zeptext::trimSlack(encoded);
    return encoded;
}

QStringList unmarshalStringList(const QString& encoded)
{
    if (encoded.isEmpty())
        return QStringList();
    const QStringList notAList{encoded};
    if (!encoded.startsWith(QLatin1Char('#')))
        return notAList;
    const qsizetype colon = encoded.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return notAList;
    bool ok = false;
    const qint32 count = QStringView(encoded).mid(1, colon - 1).toInt(&ok, 10);
    if (!ok)
        return notAList;

    // Every "," separates two items, so an item text with c commas holds c + 1
    // items, the last of them possibly empty. When that does not match the count,
    // the older reading applies: a trailing "," closes the last item and an empty
    // item text holds none. Lists written by marshalStringList always match the
    // first reading; the second keeps texts that were readable before readable.
    const QStringView itemText = QStringView(encoded).mid(colon + 1);
    const qsizetype commas = std::count(itemText.utf16(), itemText.utf16() + itemText.size(), u',');
    qsizetype items = commas + 1;
    qsizetype itemEnd = itemText.size();
    if (items != count) {
        if (itemText.isEmpty()) {
            items = 0;
        } else if (itemText.endsWith(QLatin1Char(','))) {
            items = commas;
            itemEnd = itemText.size() - 1;
        }
        if (items != count)
            return notAList;
    }

    QStringList decoded;
    decoded.reserve(int(items));
    qsizetype position = 0;
    for (qsizetype i = 0; i < items; ++i) {
        qsizetype next = itemText.indexOf(QLatin1Char(','), position);
        if (next < 0 || next > itemEnd)
            next = itemEnd;
        decoded.append(ZEPStringCoding::decode(itemText.mid(position, next - position)));
        position = next + 1;
    }
    return decoded;
}
