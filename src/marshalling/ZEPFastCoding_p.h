// Internal, not API.
//
// The seam between the string coder's definition (the plain loops of
// ZEPStringCoding.cpp) and its fast forms (ZEPFastCoding.cpp: SSE2, and SSSE3 or
// AVX-512 where the processor has them, asked once). Each fast form takes over a
// stretch of the text that it can do with wide loads and returns where it stopped;
// the plain loop goes on from there, so that whatever the fast form leaves
// (and everything, in a build without it) is done by the definition. A fast form
// never decides anything the plain loop would decide differently: the differential
// fuzz target (fuzz/fuzz_coding_differential.cpp) holds the two to the same results.
//
// ZEPBASE_FAST_CODING (the build option of that name, on by default) selects them; off,
// or on a compiler or machine without SSE2, every function here is a stub that takes
// nothing.

#ifndef ZEPBASE_ZEPFASTCODING_P_H
#define ZEPBASE_ZEPFASTCODING_P_H

#include <QtCore/QtGlobal>

#if ZEPBASE_FAST_CODING && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define ZEPBASE_FAST_CODING_SSE2 1
#else
#define ZEPBASE_FAST_CODING_SSE2 0
#endif

namespace zepfast {

// Fewer units than this the plain loop decodes faster: a text's last units go through
// a padded copy in the fast form.
constexpr qsizetype kDecodeMinimum = 16;

#if ZEPBASE_FAST_CODING_SSE2

constexpr bool kAvailable = true;

// Encodes the units from `from` up to `end` onto `to`, which has room for their
// encoding (zepcoding::encodeInto), and returns where it stopped: `end`, or a U+0000,
// which it leaves to the plain loop.
const char16_t* encode(const char16_t* from, const char16_t* end, char16_t*& to);

// Decodes from `from` on while the text holds only what nearly all encoded text is
// made of (literal ASCII, escapes of ASCII bytes other than zero, well-formed
// characters of two to four bytes), onto `to`, which never runs ahead of `from`.
// Leaves `from` at the first thing it does not take, or at `end`.
void decode(const char16_t*& from, const char16_t* end, char16_t*& to);
// The same, taking only the 64 plain characters and `separator` (ASCII, or 0 for
// none) as literals: every other literal is left to the plain loop, for a decoding
// that reports them.
void decodeStrict(const char16_t*& from, const char16_t* end, char16_t*& to, char16_t separator);

// Skips whole blocks of units holding none of the three; returns the first of the
// three found, or where fewer units are left than a block.
const char16_t* findAny(const char16_t* from, const char16_t* end, char16_t first, char16_t second, char16_t third);

// Copies the plain units from `from` on to `to`, which never runs ahead of `from`, up
// to the first unit that is not plain or to where fewer units are left than a block:
// what a decoding that tells every unit's place takes without a word.
void copyPlain(const char16_t*& from, const char16_t* end, char16_t*& to);

// Skips whole blocks of plain units; returns the first block that holds another unit
// (not necessarily that unit), or where fewer units are left than a block.
const char16_t* skipPlain(const char16_t* from, const char16_t* end);

// Skips whole blocks of units that hold only plain units, "," (counted into
// `commas`) and escapes of nonzero ASCII bytes (see zepcoding::isCleanList); returns
// the first block that holds anything else (not necessarily at that unit), or `end`.
const char16_t* skipCleanItems(const char16_t* from, const char16_t* end, qsizetype& commas);

// Adds the length of the encoded form of the units from `from` on, and its escapes,
// to `units` and `escapes`, a block at a time while a block holds ASCII without
// U+0000 only or characters of three UTF-8 bytes only; returns where it stopped.
const char16_t* measure(const char16_t* from, const char16_t* end, qsizetype& units, qsizetype& escapes);

// Counts `unit` (ASCII) in whole blocks from `from` on, into `count`; returns where
// fewer units are left than a block.
const char16_t* count(const char16_t* from, const char16_t* end, char16_t unit, qsizetype& count);

#else

constexpr bool kAvailable = false;

inline const char16_t* encode(const char16_t* from, const char16_t*, char16_t*&)
{
    return from;
}

inline void decode(const char16_t*&, const char16_t*, char16_t*&) { }

inline void decodeStrict(const char16_t*&, const char16_t*, char16_t*&, char16_t) { }

inline const char16_t* findAny(const char16_t* from, const char16_t*, char16_t, char16_t, char16_t)
{
    return from;
}

inline const char16_t* count(const char16_t* from, const char16_t*, char16_t, qsizetype&)
{
    return from;
}

inline void copyPlain(const char16_t*&, const char16_t*, char16_t*&) { }

inline const char16_t* skipPlain(const char16_t* from, const char16_t*)
{
    return from;
}

inline const char16_t* skipCleanItems(const char16_t* from, const char16_t*, qsizetype&)
{
    return from;
}

inline const char16_t* measure(const char16_t* from, const char16_t*, qsizetype&, qsizetype&)
{
    return from;
}

#endif

} // namespace zepfast

#endif // ZEPBASE_ZEPFASTCODING_P_H
