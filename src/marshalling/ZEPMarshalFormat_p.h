// Internal, not API.
//
// The characters of the value and dictionary text format, kept in one place.
//
//   value text       tag letter, then the value's string form encoded with marshalString
//   item text        key (written as it stands, not encoded) "=" value text
//   dictionary text  the item texts of the own entries, in key order, joined by ","
//
// Encoded text never holds "," or "=", so both separators stay unambiguous at every
// level of nesting: an inner dictionary text is simply encoded once more.

#ifndef ZEPBASE_ZEPMARSHALFORMAT_P_H
#define ZEPBASE_ZEPMARSHALFORMAT_P_H

#include <zepbase/ZEPValue.h>

#include <QtCore/QChar>
#include <QtCore/QLatin1Char>

namespace zepformat {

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

} // namespace zepformat

#endif // ZEPBASE_ZEPMARSHALFORMAT_P_H
