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

} // namespace ZEPStringCoding

#endif // ZEPBASE_ZEPSTRINGCODING_P_H
