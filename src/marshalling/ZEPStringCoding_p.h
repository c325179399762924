#ifndef ZEPBASE_ZEPSTRINGCODING_P_H
#define ZEPBASE_ZEPSTRINGCODING_P_H

// Internal, not API: the string encoder and decoder behind marshalString and
// unmarshalString, in the forms that the library's other readers and writers call
// without a temporary string per item, and the observer that a decoding tells its
// places and problems.
//
// The plain loops here are the definition of the escape rule; each asks the fast
// forms (ZEPFastCoding_p.h) to take over what they can. Form::Plain leaves the fast
// forms out, for the differential fuzz target.

#include "ZEPFastCoding_p.h"

#include <zepbase/ZEPParseError.h>

#include <QtCore/QLatin1Char>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <climits>
#include <cstdint>

namespace zepcoding {

enum class Form { Fast, Plain };

// The most UTF-16 units that a QString holds: Qt 5 counts its blocks in int bytes.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
constexpr qsizetype kMaxStringUnits = (qsizetype(INT_MAX) - 64) / 2;
#else
constexpr qsizetype kMaxStringUnits = PTRDIFF_MAX / 2 - 64;
#endif

// Throws std::bad_alloc, as Qt does for a block it cannot make, when a text of
// `units` would not fit in a QString; every size is checked so before a resize.
inline void requireStringUnits(qsizetype units)
{
    if (Q_UNLIKELY(units < 0 || units > kMaxStringUnits))
        qBadAlloc();
}

// `units` as Qt's size type for a QString (int on Qt 5), checked as above.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
inline int stringSize(qsizetype units)
{
    requireStringUnits(units);
    return int(units);
}
#else
inline qsizetype stringSize(qsizetype units)
{
    requireStringUnits(units);
    return units;
}
#endif

// The length of the encoded form of `text` up to its first U+0000, and how many
// escapes it holds.
struct EncodedSize
{
    qsizetype units = 0;
    qsizetype escapes = 0;
};
EncodedSize measureEncoding(QStringView text, Form form = Form::Fast);

// How far past the end of what it encodes encodeInto may write.
constexpr qsizetype kEncodeSlack = 16;
// Writes the encoded form of `text`, up to its first U+0000, at `out`, which has room
// for its length and kEncodeSlack units more; returns the end of what it encoded.
char16_t* encodeInto(QStringView text, char16_t* out, Form form = Form::Fast);

// Appends the encoded form of `text`, up to its first U+0000, to `out`, measured first.
void appendEncoded(QString& out, QStringView text, Form form = Form::Fast);

// Texts encoded several times over, as the texts of nested dictionaries hold them:
// encoding once gives plain characters and escapes, and each further encoding only
// lengthens every "!" to "!21". So a text is encoded once and the rest is written out
// directly, in time proportional to what is written. The buffers are kept from one
// text to the next.
class RepeatedEncoding
{
public:
    // Encodes `text`, up to a U+0000 in it, once, for size() and appendTo().
    void encode(QStringView text);
    // The length of that text encoded `times` times (at least once).
    qsizetype size(int times) const;
    // Appends that text encoded `times` times (at least once) to `out`.
    void appendTo(QString& out, int times);
    // Appends what `count` further encodings add after a "!": "21" `count` times.
    void appendRepeats(QString& out, int count);

private:
    QString m_once;
    // "2121...", as long as the most encodings so far need.
    QString m_repeats;
};

// What a decoding met besides the text it gave.
struct DecodeNotes
{
    // The "!" of the escape that did not read as a number (decoding stopped there),
    // and the escape's 0 to 2 characters; -1 when none.
    qsizetype badEscapeAt = -1;
    char16_t escape[2] = {};
    int escapeLength = 0;
    // The "!00" or U+0000 that ended the decoded text; -1 when none.
    qsizetype zeroAt = -1;
    // A bad escape or a zero byte ended the decoded text early.
    bool cutShort() const { return badEscapeAt >= 0 || zeroAt >= 0; }
    QStringView escapeText() const { return QStringView(escape, escapeLength); }
};

// What a decoding tells about itself as it goes, for the readers that report
// problems and place them. Does nothing itself; a decoding given none tells nothing
// and runs the plain readers' code. Positions count in the encoded text.
class DecodeObserver
{
public:
    // With `places`, every decoded unit's origin is told (through token()), and the
    // fast forms, which tell none, stay out. A `separator` (ASCII, not "!") stands for
    // itself and is no problem: for encoded texts joined by it, as a list's items are.
    explicit DecodeObserver(bool wantsPlaces, char16_t joinedBy = 0)
        : places(wantsPlaces)
        , separator(joinedBy)
    {
    }
    virtual ~DecodeObserver() = default;

    // The decoding starts again from the text's bytes: forget what it told so far.
    virtual void restart();
    // `decodedWidth` units came from the `sourceWidth` units at `at`. Told for all but
    // a unit that stands for itself, in order; the units between tokens stand for
    // themselves one for one.
    virtual void token(qsizetype at, qsizetype decodedWidth, qsizetype sourceWidth);
    // A problem (BadEscape, ShortEscape, ZeroByte, BadUtf8, Unescaped) at `at`, where
    // the escape or character at fault begins. Nothing is told past a bad escape or a
    // U+0000, nor past a zero byte but a bad escape, which the decoder still reports.
    virtual void problem(ZEPParseError::Kind kind, qsizetype at);

    const bool places;
    const char16_t separator;
};

// The text that `encoded` stands for, written to `out`, which has room for
// encoded.size() units (decoding never lengthens a text); returns its length. With
// `log`, a bad escape is reported as unmarshalString reports it (the logged argument
// is `encoded`).
qsizetype decodeInto(QStringView encoded, char16_t* out, DecodeNotes* notes = nullptr, bool log = true,
                     DecodeObserver* observer = nullptr, Form form = Form::Fast);

// The same as a new string.
QString decode(QStringView encoded, DecodeNotes* notes, bool log, DecodeObserver* observer = nullptr,
               Form form = Form::Fast);
// The same as unmarshalString: logged, fast forms.
QString decode(QStringView encoded);

// The first unit from `from` on that is `first`, `second` or `third`, or `end`.
inline const char16_t* findAny(const char16_t* from, const char16_t* end, char16_t first, char16_t second,
                               char16_t third, Form form = Form::Fast)
{
    const char16_t* p = form == Form::Fast ? zepfast::findAny(from, end, first, second, third) : from;
    while (p < end && *p != first && *p != second && *p != third)
        ++p;
    return p;
}

// How many times `unit` (ASCII) stands in `text`.
inline qsizetype countOf(QStringView text, char16_t unit, Form form = Form::Fast)
{
    const char16_t* const end = text.utf16() + text.size();
    qsizetype count = 0;
    const char16_t* p = form == Form::Fast ? zepfast::count(text.utf16(), end, unit, count) : text.utf16();
    for (; p < end; ++p)
        count += *p == unit;
    return count;
}

// How an encoded list text splits: the items from `itemsAt` on, `count` of them,
// ending at `itemsEnd` (before a closing "," that the count leaves out).
struct ListShape
{
    bool isList = false;
    qsizetype count = 0;
    qsizetype itemsAt = 0;
    qsizetype itemsEnd = 0;
};

// Whether `text` is an encoded list by unmarshalStringList's rules, and its items.
ListShape listShape(QStringView text);

// Whether `text` is a list text whose count is its number of items (listShape()'s
// first reading) and whose items hold only plain characters and escapes of nonzero
// bytes that form well-formed UTF-8, as marshalStringList writes them: decoding its
// items finds no problem. False for everything else, which may or may not have one.
bool isCleanList(QStringView text, Form form = Form::Fast);

// Hands the items of a list text, as listShape() found them, to `each(index, item,
// at)` in order, `at` being where the item starts in `text`, while `each` returns true.
template <typename Each>
void forEachItem(QStringView text, const ListShape& shape, Each&& each)
{
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + shape.itemsEnd;
    const char16_t* item = begin + shape.itemsAt;
    for (qsizetype index = 0; index < shape.count; ++index) {
        const char16_t* const comma = findAny(item, end, u',', u',', u',');
        if (!each(index, QStringView(item, comma - item), item - begin))
            return;
        item = comma + 1;
    }
}

} // namespace zepcoding

#endif // ZEPBASE_ZEPSTRINGCODING_P_H
