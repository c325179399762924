// Internal, not API.
//
// The escape rule of the encoded form (foundation/ZEPTextFormat_p.h), as tables and
// small inline helpers shared by the string coder (ZEPStringCoding.cpp, the definition) and its
// fast forms (ZEPFastCoding.cpp): the 64 plain characters stand for themselves, every
// other UTF-8 byte is "!" and two lower-case hexadecimal digits.

#ifndef ZEPBASE_ZEPCODINGTABLES_P_H
#define ZEPBASE_ZEPCODINGTABLES_P_H

#include "foundation/ZEPTextFormat_p.h"
#include "foundation/ZEPUtf8_p.h"

#include <QtCore/QtGlobal>

#include <cstdint>
#include <cstring>

namespace zepcoding {

using zepformat::isPlainByte;
using zeptext::isContinuation;
using zeptext::Utf8Bytes;
using zeptext::utf8Lead;
using zeptext::Utf8Lead;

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
            if (isPlainByte(unsigned(b))) {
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

inline constexpr CodingTables tables;

// A unit that stands for itself in encoded text.
inline bool isPlainUnit(unsigned unit)
{
    return unit < 0x80 && tables.width[unit] == 1;
}

// Writes the encoded form of one byte. No branch on the kind of byte: mixed text
// would mispredict it constantly. Writes 4 units; the result is past the ones that count.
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

// The byte that two hex digits stand for, or a negative number.
inline int hexPair(unsigned high, unsigned low)
{
    if ((high | low) >= 0x80)
        return -1;
    return tables.hexHigh[high] + tables.hexLow[low];
}

// The byte that two lower-case hex digits stand for (as the encoder writes them), or -1.
inline int lowerHexPair(unsigned high, unsigned low)
{
    const auto digit = [](unsigned u) {
        return u >= '0' && u <= '9' ? int(u - '0') : u >= 'a' && u <= 'f' ? int(u - 'a' + 10) : -1;
    };
    return digit(high) < 0 || digit(low) < 0 ? -1 : digit(high) << 4 | digit(low);
}

// The byte of a "!" and two hex digits at `p`, or a negative number.
inline int hexEscape(const char16_t* p, const char16_t* end)
{
    if (end - p < 3 || p[0] != u'!')
        return -1;
    return hexPair(p[1], p[2]);
}

// Writes the escapes of the UTF-8 form of the unit at `p` (and of the next one, for a
// surrogate pair) and moves `p` past it. False, leaving `p` where it is, for what the
// escapes cannot say on their own: U+0000 and a lone surrogate.
inline bool encodeUnit(const char16_t*& p, const char16_t* end, char16_t*& o)
{
    const unsigned u = *p;
    if (u < 0x80) {
        if (u == 0)
            return false;
        o = putByte(o, u);
    } else if (u < 0x800) {
        o = putEscape(o, 0xC0 | (u >> 6));
        o = putEscape(o, 0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
        o = putEscape(o, 0xE0 | (u >> 12));
        o = putEscape(o, 0x80 | ((u >> 6) & 0x3F));
        o = putEscape(o, 0x80 | (u & 0x3F));
    } else if (u < 0xDC00 && end - p >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        const unsigned code = 0x10000 + ((u - 0xD800) << 10) + (unsigned(p[1]) - 0xDC00);
        o = putEscape(o, 0xF0 | (code >> 18));
        o = putEscape(o, 0x80 | ((code >> 12) & 0x3F));
        o = putEscape(o, 0x80 | ((code >> 6) & 0x3F));
        o = putEscape(o, 0x80 | (code & 0x3F));
        ++p;
    } else {
        return false;
    }
    ++p;
    return true;
}

// Input units the encoder handles between two checks of the output's room, and the
// room they need: a unit costs at most 9 output units (three escapes); a surrogate
// pair that starts on the last unit of a chunk reads one unit past it (+3), and the
// last 8-byte write may reach one unit past the output (+1).
constexpr qsizetype kEncodeChunk = 256;
constexpr qsizetype encodeBound(qsizetype units)
{
    return 9 * units + 4;
}

} // namespace zepcoding

#endif // ZEPBASE_ZEPCODINGTABLES_P_H
