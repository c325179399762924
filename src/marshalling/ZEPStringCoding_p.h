#ifndef ZEPBASE_ZEPSTRINGCODING_P_H
#define ZEPBASE_ZEPSTRINGCODING_P_H

// Internal, not API: the string encoder and decoder behind marshalString and
// unmarshalString, in a form that the library's other text formats can call
// without a temporary string per item.

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace ZEPStringCoding {

// Appends the encoded form of `text`, up to its first U+0000, to `out`.
void appendEncoded(QString& out, QStringView text);

// The text that `encoded` stands for, with the decoder's failure reported as for
// unmarshalString (the logged argument is `encoded`).
QString decode(QStringView encoded);

// For short texts that decode to ASCII: decodes `encoded` into `out` and returns the
// length, or -1 when the text holds anything but literal ASCII and escapes of ASCII
// bytes other than zero, or more than `capacity` characters. When it is not -1,
// decode() gives the same characters and reports nothing.
qsizetype decodeAscii(QStringView encoded, char* out, qsizetype capacity);

// The first unit from `from` on that is `first`, `second` or `third`, or `end`.
const char16_t* findAny(const char16_t* from, const char16_t* end, char16_t first, char16_t second, char16_t third);

} // namespace ZEPStringCoding

#endif // ZEPBASE_ZEPSTRINGCODING_P_H
