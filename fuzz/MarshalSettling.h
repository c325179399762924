// The re-marshal property shared by the value and dictionary readers: what was read,
// written again and read again, gives the same text, after one round. (A dotted key
// whose path reaches into a dictionary beside it is written before that dictionary, and
// a key that the text cannot carry is left out, so that no text changes on a later
// round.)

#ifndef ZEPBASE_FUZZ_MARSHALSETTLING_H
#define ZEPBASE_FUZZ_MARSHALSETTLING_H

#include "FuzzSupport.h"

namespace fuzz {

// `read` turns a text into a text: it reads with the reader under test and writes
// what it read. Checks that the first written text is a fixed point.
template <typename Read>
void checkSettles(const QString& input, const QString& first, Read read)
{
    const QString next = read(first);
    FUZZ_CHECK(next == first, "input: " + show(input) + "\nwritten: " + show(first) + "\nagain: " + show(next));
}

} // namespace fuzz

#endif // ZEPBASE_FUZZ_MARSHALSETTLING_H
