// The string encoder on any text: its output is in the encoded alphabet, in the one
// canonical form (plain characters never escaped, lower-case digits), at most three
// characters per UTF-8 byte, and it decodes back to the text up to its first U+0000.

#include "FuzzSupport.h"

#include <zepbase/ZEPStrings.h>

namespace {

bool isPlainByte(uchar b)
{
    return b == '-' || b == '_' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

int lowerHexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// The bytes read as UTF-8 with every leading byte-order mark kept (Qt 5's reader
// drops one), as the decoder reads them.
QString utf8KeepingMarks(QByteArray bytes)
{
    QString marks;
    while (bytes.startsWith("\xef\xbb\xbf")) {
        marks.append(QChar(0xFEFF));
        bytes.remove(0, 3);
    }
    return marks + QString::fromUtf8(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::textFromBytes(data, size);
    const int nul = text.indexOf(QChar(0));
    const QString kept = nul < 0 ? text : text.left(nul);
    const bool wellFormed = QString::fromUtf8(kept.toUtf8()) == kept;

    const QString encoded = marshalString(text);
    const QByteArray where = "input: " + fuzz::show(text) + "\nencoded: " + fuzz::show(encoded);

    // Walk the encoded text back to bytes by hand, checking its form on the way.
    QByteArray bytes;
    for (int i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        if (c == QLatin1Char('!')) {
            FUZZ_CHECK(i + 2 < encoded.size(), where);
            const int high = lowerHexDigit(encoded.at(i + 1));
            const int low = lowerHexDigit(encoded.at(i + 2));
            FUZZ_CHECK(high >= 0 && low >= 0, where);
            const uchar b = uchar(high * 16 + low);
            FUZZ_CHECK(!isPlainByte(b) && b != 0, where);
            bytes.append(char(b));
            i += 2;
        } else {
            FUZZ_CHECK(c.unicode() < 0x80 && isPlainByte(uchar(c.unicode())), where);
            bytes.append(char(c.unicode()));
        }
    }

    if (wellFormed) {
        const QByteArray utf8 = kept.toUtf8();
        FUZZ_CHECK(bytes == utf8, where);
        FUZZ_CHECK(encoded.size() <= 3 * utf8.size(), where);
    }
    FUZZ_CHECK(encoded == marshalString(kept), where);

    fuzz::takeLoggedLines();
    const QString decoded = unmarshalString(encoded);
    FUZZ_CHECK(fuzz::takeLoggedLines().isEmpty(), where);
    if (wellFormed)
        FUZZ_CHECK(decoded == kept, where + "\ndecoded: " + fuzz::show(decoded));
    else
        FUZZ_CHECK(decoded == utf8KeepingMarks(bytes), where + "\ndecoded: " + fuzz::show(decoded));
    return 0;
}
