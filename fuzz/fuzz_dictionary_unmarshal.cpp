// The dictionary reader on any text. Without dotted keys at the top, the dictionary
// holds exactly the keys of the items that split into a key and a value, each with
// the value its last item gives; whatever was read re-marshals to a fixed point.
// The reader's one reference, once released, frees everything (the leak checker
// of the fuzzing run sees the rest).

#include "MarshalSettling.h"

#include "foundation/ZEPTextFormat_p.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>

namespace {

// How many levels of dictionaries the dictionary holds, itself counted; walked with a
// list of its own rather than by recursion.
int depthOf(const ZEPDictionary& outermost)
{
    int deepest = 0;
    auto* const top = const_cast<ZEPDictionary*>(&outermost);
    top->retain();
    QList<QPair<ZEPDictionary*, int>> pending{{top, 1}};
    while (!pending.isEmpty()) {
        const QPair<ZEPDictionary*, int> next = pending.takeLast();
        deepest = qMax(deepest, next.second);
        for (const QString& key : next.first->keys()) {
            if (ZEPDictionary* nested = next.first->getDictionary(key))
                pending.append({nested, next.second + 1});
        }
        next.first->release();
    }
    return deepest;
}

QString reread(const QString& text)
{
    ZEPDictionary* dictionary = ZEPDictionary::unmarshal(text);
    const QString written = dictionary->marshal();
    dictionary->release();
    return written;
}

void checkItems(const QString& text, const ZEPDictionary& dictionary)
{
    QMap<QString, QString> expected; // key -> value text of its last readable item
    const QStringList items = stringSplit(text, QStringLiteral(","));
    for (const QString& item : items) {
        const QStringList parts = stringSplit(item, QStringLiteral("="));
        if (parts.size() != 2)
            continue;
        if (parts.at(0).contains(QLatin1Char('.')))
            return; // stored by path: may change another item's nested dictionary
        expected.insert(parts.at(0), parts.at(1));
    }

    const QByteArray where = "input: " + fuzz::show(text) + "\nkeys: " + fuzz::show(dictionary.keys());
    FUZZ_CHECK(dictionary.keys() == expected.keys(), where);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A key that the text cannot carry (U+0000, a lone surrogate) is read, not written.
        const QString item = ZEPDictionary::isStorableKey(it.key())
            ? it.key() + QLatin1Char('=') + ZEPValue::unmarshal(it.value()).marshal()
            : QString();
        FUZZ_CHECK(dictionary.marshalItem(it.key()) == item, where + "\nitem: " + fuzz::show(item));
    }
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
    fuzz::takeLoggedLines();
    ZEPDictionary* dictionary = ZEPDictionary::unmarshal(text);
    const QStringList lines = fuzz::takeLoggedLines();
    FUZZ_CHECK(dictionary != nullptr, "input: " + fuzz::show(text));
    FUZZ_CHECK(depthOf(*dictionary) <= zepformat::kMaxNesting, "input: " + fuzz::show(text));
    checkItems(text, *dictionary);

    const QString written = dictionary->marshal();
    fuzz::takeLoggedLines();
    // The reporting form reads the same dictionary and logs the same lines.
    ZEPParseError error;
    ZEPDictionary* reported = ZEPDictionary::unmarshal(text, &error);
    const QByteArray where = "input: " + fuzz::show(text) + "\nkind: " + QByteArray::number(int(error.kind));
    FUZZ_CHECK(fuzz::takeLoggedLines() == lines, where);
    FUZZ_CHECK(reported->marshal() == written, where);
    FUZZ_CHECK(fuzz::errorFits(error, text, lines), where);
    FUZZ_CHECK(reported->release() == 0, where);
    fuzz::takeLoggedLines();
    FUZZ_CHECK(dictionary->release() == 0, "input: " + fuzz::show(text));
    fuzz::checkSettles(text, written, reread);
    fuzz::takeLoggedLines();
    return 0;
}
