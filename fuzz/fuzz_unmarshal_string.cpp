// The string and list decoders on any text. Beyond returning, what they give must be
// what a decoder can give: no U+0000, at most one log line per bad string, a list
// result that is either the text itself or a list that encodes back to itself.

#include "FuzzSupport.h"

#include <zepbase/ZEPStrings.h>

namespace {

const QLatin1String kEscapeError("Error  Could not decode escape in string: ");

bool isPlain(QChar c)
{
    const ushort u = c.unicode();
    return u == '-' || u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// True when the text survives a trip through UTF-8 (no lone surrogates).
bool isWellFormed(const QString& text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

void checkString(const QString& text)
{
    fuzz::takeLoggedLines();
    const QString decoded = unmarshalString(text);
    const QStringList lines = fuzz::takeLoggedLines();

    // The reporting form decodes the same and logs the same line.
    ZEPParseError error;
    FUZZ_CHECK(unmarshalString(text, &error) == decoded, "input: " + fuzz::show(text));
    FUZZ_CHECK(fuzz::takeLoggedLines() == lines, "input: " + fuzz::show(text));
    FUZZ_CHECK(fuzz::errorFits(error, text, lines), "input: " + fuzz::show(text));
    if (error.kind == ZEPParseError::BadEscape || error.kind == ZEPParseError::ShortEscape)
        FUZZ_CHECK(text.at(int(error.offset)) == QLatin1Char('!'), "input: " + fuzz::show(text));

    FUZZ_CHECK(!decoded.contains(QChar(0)), "input: " + fuzz::show(text));
    FUZZ_CHECK(lines.size() <= 1, "input: " + fuzz::show(text) + "\nlines: " + fuzz::show(lines));
    if (!lines.isEmpty())
        FUZZ_CHECK(lines.first().startsWith(kEscapeError), "line: " + fuzz::show(lines.first()));

    const bool hasEscape = text.contains(QLatin1Char('!'));
    FUZZ_CHECK(hasEscape || lines.isEmpty(), "input: " + fuzz::show(text));

    // Plain characters at the front are ASCII and decode to themselves whatever follows.
    int plain = 0;
    while (plain < text.size() && isPlain(text.at(plain)))
        ++plain;
    FUZZ_CHECK(decoded.startsWith(text.left(plain)),
               "input: " + fuzz::show(text) + "\ndecoded: " + fuzz::show(decoded));

    // Without escapes, a well-formed text up to its first U+0000 is its own decoding.
    if (!hasEscape && isWellFormed(text)) {
        const int nul = text.indexOf(QChar(0));
        const QString expected = nul < 0 ? text : text.left(nul);
        FUZZ_CHECK(decoded == expected, "input: " + fuzz::show(text) + "\ndecoded: " + fuzz::show(decoded));
    }

    // Whatever was decoded encodes and decodes back to itself, without a log line.
    const QString again = unmarshalString(marshalString(decoded));
    FUZZ_CHECK(again == decoded, "decoded: " + fuzz::show(decoded) + "\nagain: " + fuzz::show(again));
    FUZZ_CHECK(fuzz::takeLoggedLines().isEmpty(), "decoded: " + fuzz::show(decoded));
}

void checkList(const QString& text)
{
    fuzz::takeLoggedLines();
    const QStringList list = unmarshalStringList(text);
    const QStringList lines = fuzz::takeLoggedLines();
    const QByteArray where = "input: " + fuzz::show(text) + "\nlist: " + fuzz::show(list);

    // The reporting form reads the same list and logs the same lines; a text that it
    // reads as the text itself is not a list.
    ZEPParseError error;
    FUZZ_CHECK(unmarshalStringList(text, &error) == list, where);
    FUZZ_CHECK(fuzz::takeLoggedLines() == lines, where);
    FUZZ_CHECK(fuzz::errorFits(error, text, lines), where);
    if (error.kind == ZEPParseError::BadList)
        FUZZ_CHECK(list.size() == 1 && list.first() == text, where);

    if (text.isEmpty()) {
        FUZZ_CHECK(list.isEmpty(), where);
        return;
    }
    if (list.size() == 1 && list.first() == text)
        return; // not a list (or a one-item list that decodes to its own text)

    // A decoded list: "#<count>:" where the count is the number of items, each item
    // the decoding of its piece. The pieces are the item text split at every ","
    // when that gives the count (an empty item text is one empty item), otherwise
    // the split that drops a trailing empty piece (an empty item text is none).
    FUZZ_CHECK(text.startsWith(QLatin1Char('#')), where);
    const int colon = text.indexOf(QLatin1Char(':'));
    FUZZ_CHECK(colon > 0, where);
    bool ok = false;
    const int count = text.mid(1, colon - 1).toInt(&ok);
    FUZZ_CHECK(ok && count == list.size(), where);
    const QString itemText = text.mid(colon + 1);
    QStringList pieces = itemText.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (pieces.size() != count)
        pieces = stringSplit(itemText, QStringLiteral(","));
    FUZZ_CHECK(pieces.size() == list.size(), where);
    for (int i = 0; i < list.size(); ++i) {
        FUZZ_CHECK(list.at(i) == unmarshalString(pieces.at(i)), where);
        FUZZ_CHECK(!list.at(i).contains(QChar(0)), where);
    }

    // Whatever list was read reads back from its own encoding.
    const QStringList again = unmarshalStringList(marshalStringList(list));
    FUZZ_CHECK(again == list, where + "\nagain: " + fuzz::show(again));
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
    checkString(text);
    checkList(text);
    fuzz::takeLoggedLines();
    return 0;
}
