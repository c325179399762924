// The re-marshal property shared by the value and dictionary readers: what was read,
// written again and read again, gives the same text. That holds after one round
// unless a dictionary somewhere holds a key with a ".": such a key whose walk failed
// is stored whole, written, and then read back as a path, so the text may change a
// few times before it settles.

#ifndef ZEPBASE_FUZZ_MARSHALSETTLING_H
#define ZEPBASE_FUZZ_MARSHALSETTLING_H

#include "FuzzSupport.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPValue.h>

namespace fuzz {

// Rounds allowed for texts with dotted keys to settle.
constexpr int kSettleRounds = 8;

// True when the dictionary, or one nested in it at any depth, holds a key with a dot.
// `depth` guards against a dictionary that holds itself.
inline bool hasDottedKey(const ZEPDictionary& dictionary, int depth = 0)
{
    if (depth > 10000)
        return true;
    const QStringList keys = dictionary.keys();
    for (const QString& key : keys) {
        if (key.contains(QLatin1Char('.')))
            return true;
        ZEPDictionary* nested = dictionary.getDictionary(key);
        if (nested) {
            const bool dotted = hasDottedKey(*nested, depth + 1);
            nested->release();
            if (dotted)
                return true;
        }
    }
    return false;
}

inline bool hasDottedKey(const ZEPValue& value)
{
    const ZEPDictionary* dictionary = value.asDictionary();
    return dictionary && hasDottedKey(*dictionary);
}

// `read` turns a text into a text: it reads with the reader under test and writes
// what it read. Checks that the first written text is a fixed point after one round
// (`strict`) or within kSettleRounds.
template <typename Read>
void checkSettles(const QString& input, const QString& first, bool strict, Read read)
{
    QString previous = first;
    for (int round = 1; round <= kSettleRounds; ++round) {
        const QString next = read(previous);
        if (next == previous)
            return;
        FUZZ_CHECK(!strict, "input: " + show(input) + "\nwritten: " + show(previous) + "\nagain: " + show(next));
        previous = next;
    }
    FUZZ_CHECK(false, "input: " + show(input) + "\nstill changing after the last round: " + show(previous));
}

} // namespace fuzz

#endif // ZEPBASE_FUZZ_MARSHALSETTLING_H
