// Internal, not API.
//
// UTF-8 as Qt writes and reads it: the bytes of a UTF-16 character, and which bytes
// form a well-formed character. The coder encodes and decodes by these, and the
// readers of files and of zepdump's input check bytes with them.

#ifndef ZEPBASE_ZEPUTF8_P_H
#define ZEPBASE_ZEPUTF8_P_H

namespace zeptext {

// Hands the UTF-8 bytes of the character at `p` to `put`, as QString::toUtf8 writes
// them (a lone surrogate as "?", on Qt 5 and Qt 6), and moves `p` past it: one unit,
// or two for a surrogate pair.
template <typename Put>
inline void putUtf8(const char16_t*& p, const char16_t* end, Put&& put)
{
    const unsigned u = *p++;
    if (u < 0x80) {
        put(u);
    } else if (u < 0x800) {
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    } else if (u < 0xDC00 && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
        const unsigned code = 0x10000 + ((u - 0xD800) << 10) + (unsigned(*p++) - 0xDC00);
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(unsigned('?'));
    }
}

constexpr bool isContinuation(int byte)
{
    return (unsigned(byte) & ~0x3Fu) == 0x80;
}

// What a byte that starts a UTF-8 character says about the bytes after it: how many
// continue it (0 for ASCII, -1 for a byte that starts no well-formed character) and
// the range the first of them must be in, which leaves out overlong forms, encoded
// surrogates and code points past U+10FFFF; later ones are 0x80 to 0xBF. The lead's
// own bits of the code point are `byte & (0x7F >> (continuations + 1))`.
struct Utf8Lead
{
    int continuations;
    int low;
    int high;
};

constexpr Utf8Lead utf8Lead(int byte)
{
    return byte < 0x80                 ? Utf8Lead{0, 0x80, 0xBF}
        : byte >= 0xC2 && byte <= 0xDF ? Utf8Lead{1, 0x80, 0xBF}
        : byte >= 0xE0 && byte <= 0xEF ? Utf8Lead{2, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF}
        : byte >= 0xF0 && byte <= 0xF4 ? Utf8Lead{3, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF}
                                       : Utf8Lead{-1, 0, 0};
}

// Bytes taken one at a time, as long as they form well-formed UTF-8.
class Utf8Bytes
{
public:
    // False for a byte that breaks the rule.
    bool take(int byte)
    {
        if (m_pending > 0) {
            if (byte < m_low || byte > m_high)
                return false;
            --m_pending;
            m_low = 0x80;
            m_high = 0xBF;
            return true;
        }
        const Utf8Lead lead = utf8Lead(byte);
        m_pending = lead.continuations;
        m_low = lead.low;
        m_high = lead.high;
        return m_pending >= 0;
    }
    // A character is begun and not complete.
    bool pending() const { return m_pending > 0; }

private:
    int m_pending = 0;
    int m_low = 0x80;
    int m_high = 0xBF;
};

} // namespace zeptext

#endif // ZEPBASE_ZEPUTF8_P_H
