// The list encoder and decoder together. The input's first character separates the
// items of the rest ("|a|b" is the list "a", "b"); U+0000 is removed first, since the
// encoding ends a text there. Every list reads back from its encoding, also one whose
// last item is empty (its encoding ends in ":" or ",").

#include "FuzzSupport.h"

#include <zepbase/ZEPStrings.h>

#include <utility>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = fuzz::textFromBytes(data, size);
    text.remove(QChar(0));
    QStringList list;
    if (!text.isEmpty())
        list = text.mid(1).split(text.at(0), Qt::KeepEmptyParts);
    // Items must survive UTF-8 for the identity to hold; lone surrogates do not.
    for (const QString& item : std::as_const(list))
        if (QString::fromUtf8(item.toUtf8()) != item)
            return 0;

    const QString encoded = marshalStringList(list);
    const QByteArray where = "list: " + fuzz::show(list) + "\nencoded: " + fuzz::show(encoded);
    const QString head = QLatin1Char('#') + QString::number(list.size()) + QLatin1Char(':');
    FUZZ_CHECK(encoded.startsWith(head), where);
    FUZZ_CHECK(encoded.count(QLatin1Char(',')) == qMax(0, list.size() - 1), where);

    fuzz::takeLoggedLines();
    const QStringList decoded = unmarshalStringList(encoded);
    FUZZ_CHECK(fuzz::takeLoggedLines().isEmpty(), where);
    FUZZ_CHECK(decoded == list, where + "\ndecoded: " + fuzz::show(decoded));
    return 0;
}
