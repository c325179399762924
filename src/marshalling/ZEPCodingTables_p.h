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

// The byte of a "!" and two hex digits at `p`, or a negative number.
inline int hexEscape(const char16_t* p, const char16_t* end)
{
    if (end - p < 3 || p[0] != u'!')
        return -1;
    return hexPair(p[1], p[2]);
}

// Writes the escapes of the UTF-8 form of the character at `p` (one unit, or two for a
// surrogate pair) and moves `p` past it. False, leaving `p` where it is, for U+0000,
// where the encoded text ends.
inline bool encodeUnit(const char16_t*& p, const char16_t* end, char16_t*& o)
{
    const unsigned u = *p;
    if (u < 0x80) {
        if (u == 0)
            return false;
        o = putByte(o, u);
        ++p;
        return true;
    }
    // Bytes of characters that are not ASCII, and the "?" of a lone surrogate, are
    // never plain.
    zeptext::putUtf8(p, end, [&o](unsigned byte) { o = putEscape(o, byte); });
    return true;
}

} // namespace zepcoding

#endif // ZEPBASE_ZEPCODINGTABLES_P_H
