// Internal, not API.
//
// The characters and bounds of the text format (docs/format.md), kept in one place
// below every folder that writes, reads or walks it.
//
//   encoded string   the 64 plain characters stand for themselves, every other UTF-8
//                    byte is "!" and two lower-case hexadecimal digits
//   value text       tag letter, then the value's string form encoded
//   item text        key (written as it stands, not encoded) "=" value text
//   dictionary text  the item texts of the own entries, in key order, joined by ","
//
// Encoded text never holds "," or "=", so both separators stay unambiguous at every
// level of nesting: an inner dictionary text is simply encoded once more.

#ifndef ZEPBASE_ZEPTEXTFORMAT_P_H
#define ZEPBASE_ZEPTEXTFORMAT_P_H

#include <zepbase/ZEPValue.h>

#include <QtCore/QChar>
#include <QtCore/QLatin1Char>
#include <QtCore/QStringView>

namespace zepformat {

// The 64 characters that stand for themselves in encoded text.
constexpr bool isPlainByte(unsigned b)
{
    return b == '-' || b == '_' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The tag of kind n is the letter 'a' + n: "a" eNull ... "j" eStringList.
constexpr char kFirstTag = 'a';
constexpr char kTagNull = 'a';
constexpr char kTagEmpty = 'b';
constexpr char kTagBool = 'c';
constexpr char kTagLong = 'd';
constexpr char kTagDouble = 'e';
constexpr char kTagObject = 'f';
constexpr char kTagPointer = 'g';
constexpr char kTagString = 'h';
constexpr char kTagDictionary = 'i';
constexpr char kTagStringList = 'j';

static_assert(kTagStringList - kFirstTag == eStringList, "tag letters follow the kind numbers");
static_assert(kTagDictionary - kFirstTag == eDictionary, "tag letters follow the kind numbers");

// Between the items of a dictionary text.
constexpr char kItemSeparator = ',';
// Between the key and the value text of an item.
constexpr char kKeyValueSeparator = '=';

// The deepest nesting of dictionary texts that the readers read, and so the deepest
// that marshal() writes. The outermost dictionary text is level 1, the text of a
// dictionary that one of its items holds is level 2, and so on; a lone value's
// dictionary is level 1. Qt's JSON and CBOR readers stop at the same depth.
constexpr int kMaxNesting = 1024;

// The body of a bool value text that reads back as true; anything else is false.
constexpr const char kTrueText[] = "true";
constexpr const char kFalseText[] = "false";

inline QChar tagFor(eValueType type)
{
    return QLatin1Char(char(kFirstTag + int(type)));
}

// Whether the text form carries `text` unchanged: its encoding stops at U+0000, and a
// lone surrogate has no UTF-8 form. With `isKey`, also no "," or "=", the separators
// that a dictionary text splits at at every level (a nested text is split after it is
// decoded).
inline bool carriesText(QStringView text, bool isKey)
{
    // U+0000, "," and "=" among the units below 64.
    constexpr quint64 kRefusedInKeys = 1u | (quint64(1) << kItemSeparator) | (quint64(1) << kKeyValueSeparator);
    const quint64 refused = isKey ? kRefusedInKeys : 1u;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    for (; p < end; ++p) {
        const char16_t unit = *p;
        if (unit < 64) {
            if ((refused >> unit) & 1u)
                return false;
            continue;
        }
        if (Q_LIKELY((unit & 0xF800u) != 0xD800u))
            continue;
        // A surrogate: only a high one followed by a low one is a character.
        if (unit >= 0xDC00u || p + 1 == end || (p[1] & 0xFC00u) != 0xDC00u)
            return false;
        ++p;
    }
    return true;
}

} // namespace zepformat

#endif // ZEPBASE_ZEPTEXTFORMAT_P_H
