#ifndef ZEPBASE_ZEPSTRINGS_H
#define ZEPBASE_ZEPSTRINGS_H

#include <zepbase/ZEPParseError.h>
#include <zepbase/zepbase_export.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

// String helpers. No shared state: safe on any number of threads at once.

// The items joined with `separator` between neighbours; an empty list gives "".
ZEPBASE_EXPORT QString stringJoin(const QStringList& items, const QString& separator);

// Removes and returns the part of `text` before the first `separator`, which is
// removed as well (the whole of it, whatever its length). Without a separator the
// whole text is returned and `text` becomes empty. An empty separator pops an
// empty part and drops one character.
ZEPBASE_EXPORT QString stringPopFront(QString& text, const QString& separator);

// The parts of `text` between separators, empty parts kept, except that a separator
// at the very end gives no empty last part; an empty text gives the empty list.
// This is stringPopFront repeated until the text is empty, in linear time.
ZEPBASE_EXPORT QStringList stringSplit(const QString& text, const QString& separator);

// The text as zero-terminated UTF-8 in a block of (UTF-8 length + 1) bytes from
// memory_allocate (<orvoutil/orvoutil.h>); the text stops at a U+0000. The caller
// releases it with memory_free. Null when no block can be had.
ZEPBASE_EXPORT char* stringToUtf8(const QString& text);

// The text as zero-terminated UTF-16LE from TStr::utf16le_alloc. The caller releases
// it with memory_free. Null when no memory can be had.
ZEPBASE_EXPORT unsigned short* stringToUtf16(const QString& text);

// QString::toUpper of the text.
ZEPBASE_EXPORT QString toUpper(const QString& text);

// Encoded text: the 64 characters "-", "0"-"9", "A"-"Z", "_", "a"-"z" stand for
// themselves; every other UTF-8 byte is "!" and two lower-case hexadecimal digits.
// An encoded text never holds a blank, ",", "=", ":", "#" or "%".

// The encoded form of `text`, up to its first U+0000. A lone surrogate is written as
// the "?" that QString::toUtf8 makes of it ("!3f").
ZEPBASE_EXPORT QString marshalString(const QString& text);

// The text that `encoded` stands for. Upper-case digits are accepted. An escape
// that does not read as a number logs "Error  Could not decode escape in string:
// <encoded> (<escape>)" and gives the text decoded before it. The result ends
// before a decoded zero byte; leading U+FEFF characters are kept. So
// unmarshalString(marshalString(t)) == t for every t without U+0000 or a lone
// surrogate, which comes back as "?".
ZEPBASE_EXPORT QString unmarshalString(const QString& encoded);

// The same text, with the first problem met filled into `error` (NoError when there
// is none): a bad escape, an escape cut short by the end, a zero byte, bytes that are
// not UTF-8, a character that encoded text does not hold. The same line is logged.
ZEPBASE_EXPORT QString unmarshalString(const QString& encoded, ZEPParseError* error);

// "#<count>:" followed by the encoded items joined by ","; the empty list is "#0:".
ZEPBASE_EXPORT QString marshalStringList(const QStringList& items);

// The list that `encoded` stands for. An empty text gives the empty list; a text
// that is not an encoded list gives the one-item list holding it unchanged. A last
// item may be empty ("#2:a," is "a" and ""); a trailing "," that would make one
// item too many closes the last item instead ("#2:a,b," is "a" and "b").
ZEPBASE_EXPORT QStringList unmarshalStringList(const QString& encoded);

// The same list, with the first problem met filled into `error` (NoError when there
// is none): BadList for a text that is not an encoded list (the one-item list is
// returned all the same), or a problem of an item, at its offset in `encoded`.
ZEPBASE_EXPORT QStringList unmarshalStringList(const QString& encoded, ZEPParseError* error);

#endif // ZEPBASE_ZEPSTRINGS_H
