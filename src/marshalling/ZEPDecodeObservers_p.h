// Internal, not API.
//
// What the readers learn from a decoding besides its text, through the decoder's
// observer (zepcoding::DecodeObserver): the problems of an encoded text, and where
// each decoded unit came from, so that a problem found in a decoded text is placed in
// the text it was decoded from.

#ifndef ZEPBASE_ZEPDECODEOBSERVERS_P_H
#define ZEPBASE_ZEPDECODEOBSERVERS_P_H

#include "ZEPStringCoding_p.h"

#include <zepbase/ZEPParseError.h>

#include <QtCore/QtGlobal>

#include <string>
#include <vector>

namespace zepreader {

// Maps the positions of a decoded text to those of the text it was decoded from:
// literal runs, where one unit stands for one, and tokens (an escape, a character of
// several escapes) that stand for one or two units each. Kept compact, a few bytes
// per token, since one is alive for every open level.
class PositionMap
{
public:
    void clear();
    // `decodedWidth` units from the `sourceWidth` units at `at`; the units since the
    // last token stand for themselves.
    void add(qsizetype at, qsizetype decodedWidth, qsizetype sourceWidth);
    // The position in the source of decoded position `decoded`: where the literal or
    // the token that gave it starts; past the last token, the literals go on.
    qsizetype sourceOf(qsizetype decoded) const;

private:
    struct Mark
    {
        qsizetype decoded;
        qsizetype source;
        qsizetype at;
    };
    // Every so many tokens, where they start in both texts and in the stream.
    static constexpr qsizetype kMarkEvery = 64;

    // (A string, not a vector: no instantiation of a standard template of its own goes
    // into the library's exports.)
    std::string m_stream;
    std::vector<Mark> m_marks;
    qsizetype m_tokens = 0;
    qsizetype m_decoded = 0;
    qsizetype m_source = 0;
};

// A problem of an encoded text, at an index of that text.
struct CodingProblem
{
    ZEPParseError::Kind kind;
    qsizetype at;
};

// The problems of one decoding, the first of each kind, in the order of the text;
// with a map, the decoding's position map as well.
class DecodeReport final : public zepcoding::DecodeObserver
{
public:
    explicit DecodeReport(PositionMap* map = nullptr)
        : DecodeObserver(map != nullptr)
        , m_map(map)
    {
    }

    void restart() override;
    void token(qsizetype at, qsizetype decodedWidth, qsizetype sourceWidth) override;
    void problem(ZEPParseError::Kind kind, qsizetype at) override;

    bool empty() const { return m_count == 0; }
    const CodingProblem* begin() const { return m_problems; }
    const CodingProblem* end() const { return m_problems + m_count; }

private:
    PositionMap* const m_map;
    // BadEscape, ShortEscape, ZeroByte, BadUtf8 and Unescaped, at most.
    CodingProblem m_problems[5];
    int m_count = 0;
};

// Makes `error` say NoError, as a reporting reader starts: without touching an empty
// path, which a read that finds nothing does not pay for.
inline void clearError(ZEPParseError& error)
{
    error.kind = ZEPParseError::NoError;
    error.offset = -1;
    if (!error.itemPath.isEmpty())
        error.itemPath.clear();
}

} // namespace zepreader

#endif // ZEPBASE_ZEPDECODEOBSERVERS_P_H
