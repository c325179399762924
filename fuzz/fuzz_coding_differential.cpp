// The string coder's fast forms against its plain loops on any text: encoding,
// decoding (text, length and what the decoding noted), what a decoding tells its
// observer (problems and places) and the separator search give the same results both
// ways. The plain loops are the definition; the fast forms (ZEPFastCoding.cpp) may
// only be quicker. Built on the internal library, which has both.
//
// The first input byte picks how the rest becomes a text: raw UTF-16 units, or one
// unit per byte from a small alphabet of what encoded text is made of (plain
// characters, "!", hex digits of both cases, separators, U+0000, characters of two
// to four UTF-8 bytes, lone surrogates), which reaches the escape paths far sooner.
// Every text is also encoded, against the escaped bytes of QString::toUtf8, and its
// encoding decoded. The observer is held to the decoding: its problems to what the
// decoding noted (also with "," standing for itself), its position map to the
// decoder (each place's prefix decodes to the units before it). A list text that the
// quick list check calls clean (the text itself, and the text after a count that
// matches its commas) is a list whose items decode without a problem, the same both
// ways.

#include "FuzzSupport.h"

#include "foundation/ZEPTextFormat_p.h"
#include "marshalling/ZEPDecodeObservers_p.h"
#include "marshalling/ZEPStringCoding_p.h"

#include <zepbase/ZEPStrings.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using zepcoding::Form;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

const char16_t kAlphabet[]
    = {u'a', u'Z', u'0', u'9', u'-', u'_', u'!', u'!',  u'!', u'2', u'1',   u'c',   u'C',   u'3',   u'e',   u'f',
       u'F', u'8', u'b', u'+', u' ', u',', u'=', u'\n', 0,    0xE9, 0x4E2D, 0xFEFF, 0xD83D, 0xDE00, 0xDC00, 0xFFFF};

QString textFrom(const uint8_t* data, size_t size)
{
    QString text;
    if (size == 0)
        return text;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text.append(QChar(ushort(data[i] | (data[i + 1] << 8))));
    } else {
        for (size_t i = 1; i < size; ++i)
            text.append(QChar(ushort(kAlphabet[data[i] % (sizeof kAlphabet / sizeof kAlphabet[0])])));
    }
    return text;
}

[[noreturn]] void fail(int line, const char* what, const QString& text)
{
    std::fprintf(stderr, "line %d: %s\ninput: %s\n", line, what, fuzz::show(text).constData());
    std::abort();
}

#define CHECK(condition, what, text)                                                                                   \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fail(__LINE__, what, text);                                                                                \
    } while (false)
#define SAME(condition, what, text) CHECK(condition, "fast and plain forms differ: " what, text)
#define MAPPED(condition, what, text) CHECK(condition, "position map: " what, text)

bool sameNotes(const zepcoding::DecodeNotes& a, const zepcoding::DecodeNotes& b)
{
    return a.badEscapeAt == b.badEscapeAt && a.escapeText() == b.escapeText() && a.zeroAt == b.zeroAt;
}

// What a decoding told its observer: the first problem of each kind, in the order of
// the text, and the position map of its tokens.
class Recorder final : public zepcoding::DecodeObserver
{
public:
    explicit Recorder(bool places, char16_t separator = 0)
        : DecodeObserver(places, separator)
    {
    }
    void restart() override
    {
        problems.clear();
        map.clear();
        source = 0;
        inOrder = true;
    }
    void token(qsizetype at, qsizetype decodedWidth, qsizetype sourceWidth) override
    {
        inOrder = inOrder && at >= source;
        map.add(at, decodedWidth, sourceWidth);
        source = at + sourceWidth;
    }
    void problem(ZEPParseError::Kind kind, qsizetype at) override
    {
        for (const auto& seen : problems) {
            if (seen.first == kind)
                return;
        }
        problems.push_back({kind, at});
    }
    std::vector<std::pair<ZEPParseError::Kind, qsizetype>> sorted() const
    {
        auto list = problems;
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return list;
    }

    std::vector<std::pair<ZEPParseError::Kind, qsizetype>> problems;
    zepreader::PositionMap map;
    qsizetype source = 0;
    bool inOrder = true;
};

// The observer of a decoding against the reading of the problems and places that it
// takes over: the same problems up to a U+0000 in the text, the same map.
void checkObserver(const QString& encoded, const QString& decoded, const zepcoding::DecodeNotes& notes)
{
    Recorder fast(false);
    Recorder fastPlaces(true);
    Recorder plain(true);
    zepcoding::DecodeNotes fastNotes;
    zepcoding::DecodeNotes placesNotes;
    zepcoding::DecodeNotes plainNotes;
    SAME(zepcoding::decode(encoded, &fastNotes, false, &fast, Form::Fast) == decoded, "observed decode", encoded);
    SAME(zepcoding::decode(encoded, &placesNotes, false, &fastPlaces, Form::Fast) == decoded, "observed decode",
         encoded);
    SAME(zepcoding::decode(encoded, &plainNotes, false, &plain, Form::Plain) == decoded, "observed decode", encoded);
    SAME(sameNotes(fastNotes, notes) && sameNotes(placesNotes, notes) && sameNotes(plainNotes, notes),
         "observed decode notes", encoded);
    SAME(fast.sorted() == plain.sorted() && fastPlaces.sorted() == plain.sorted(), "observed problems", encoded);
    CHECK(plain.inOrder && fastPlaces.inOrder, "tokens out of order", encoded);
    // Joined by ",", as list items are looked at: a "," is no problem.
    Recorder fastJoined(false, u',');
    Recorder plainJoined(true, u',');
    SAME(zepcoding::decode(encoded, nullptr, false, &fastJoined, Form::Fast) == decoded
             && zepcoding::decode(encoded, nullptr, false, &plainJoined, Form::Plain) == decoded,
         "observed decode, joined", encoded);
    SAME(fastJoined.sorted() == plainJoined.sorted(), "observed problems, joined", encoded);
    for (qsizetype at = 0; at <= decoded.size(); at += std::max<qsizetype>(1, decoded.size() / 24))
        SAME(fastPlaces.map.sourceOf(at) == plain.map.sourceOf(at), "observed places", encoded);

    // The problems agree with what the decoding noted: a bad escape where it stopped,
    // a zero byte where the text ended.
    const auto placeOf = [&plain](ZEPParseError::Kind kind) {
        for (const auto& problem : plain.problems) {
            if (problem.first == kind)
                return problem.second;
        }
        return qsizetype(-1);
    };
    CHECK(placeOf(ZEPParseError::BadEscape) == notes.badEscapeAt, "bad escape not where the decoding stopped", encoded);
    CHECK(placeOf(ZEPParseError::ZeroByte) == notes.zeroAt, "zero byte not where the text ended", encoded);

    // The place the position map gives a decoded unit is where the decoder starts on
    // it: the encoded text before that place decodes to the units before it (all but
    // the first half of a surrogate pair, for its second half). Sampled, so that a
    // long text stays quick.
    const qsizetype step = std::max<qsizetype>(1, decoded.size() / 24);
    qsizetype previous = 0;
    for (qsizetype at = 0; at < decoded.size(); at += step) {
        const qsizetype place = plain.map.sourceOf(at);
        MAPPED(place >= previous && place < encoded.size(), "place out of order or out of the text", encoded);
        previous = place;
        const qsizetype before = zepcoding::decode(QStringView(encoded).left(place), nullptr, false).size();
        const bool secondHalf = at > 0 && decoded.at(at - 1).isHighSurrogate() && decoded.at(at).isLowSurrogate();
        MAPPED(before == at || (secondHalf && before == at - 1), "the text before a place decodes to other units",
               encoded);
    }
}

void checkDecoding(const QString& encoded)
{
    zepcoding::DecodeNotes fastNotes;
    zepcoding::DecodeNotes plainNotes;
    const QString fast = zepcoding::decode(encoded, &fastNotes, false, nullptr, Form::Fast);
    const QString plain = zepcoding::decode(encoded, &plainNotes, false, nullptr, Form::Plain);
    SAME(fast == plain, "decode", encoded);
    SAME(sameNotes(fastNotes, plainNotes), "decode notes", encoded);
    checkObserver(encoded, plain, plainNotes);

    // Into a buffer, as the dictionary reader decodes a nested text: the same text,
    // and never more units than the encoded text has.
    std::vector<char16_t> buffer(std::size_t(encoded.size()) + 1, u'\xfffe');
    const qsizetype length = zepcoding::decodeInto(encoded, buffer.data(), nullptr, false, nullptr, Form::Plain);
    SAME(length <= encoded.size() && buffer[std::size_t(encoded.size())] == u'\xfffe', "decodeInto room", encoded);
    SAME(QStringView(buffer.data(), length) == plain, "decodeInto text", encoded);
}

void checkEncoding(const QString& text)
{
    QString fast = QStringLiteral("prefix");
    QString plain = fast;
    zepcoding::appendEncoded(fast, text, Form::Fast);
    zepcoding::appendEncoded(plain, text, Form::Plain);
    SAME(fast == plain, "appendEncoded", text);

    // The definition: the bytes of Qt's UTF-8 form up to the first zero, each one
    // escaped unless it is plain.
    QByteArray utf8 = text.toUtf8();
    if (utf8.contains('\0'))
        utf8.truncate(utf8.indexOf('\0'));
    QString expected;
    for (const char c : utf8) {
        const auto byte = uchar(c);
        expected += zepformat::isPlainByte(byte) ? QString(QChar(byte)) : QString::asprintf("!%02x", byte);
    }
    CHECK(plain.mid(6) == expected, "the encoding is not the escaped bytes of toUtf8", text);

    // Measured as it is written, and written within its room.
    const zepcoding::EncodedSize size = zepcoding::measureEncoding(text, Form::Fast);
    const zepcoding::EncodedSize definition = zepcoding::measureEncoding(text, Form::Plain);
    SAME(size.units == definition.units && size.escapes == definition.escapes, "measureEncoding", text);
    CHECK(size.units == expected.size() && size.escapes == expected.count(QLatin1Char('!')), "measured length", text);
    constexpr char16_t kGuard = 0xfffe;
    std::vector<char16_t> room(std::size_t(size.units + zepcoding::kEncodeSlack + 8), kGuard);
    const char16_t* const written = zepcoding::encodeInto(text, room.data(), Form::Fast);
    CHECK(written - room.data() == size.units && QStringView(room.data(), size.units) == expected, "encodeInto", text);
    CHECK(std::all_of(room.begin() + size.units + zepcoding::kEncodeSlack, room.end(),
                      [](char16_t unit) { return unit == kGuard; }),
          "encodeInto wrote past its room", text);
    checkDecoding(plain.mid(6));
}

void checkSearch(const QString& text)
{
    const char16_t* const begin = QStringView(text).utf16();
    const char16_t* const end = begin + text.size();
    for (const char16_t* from = begin; from <= end; from += 7) {
        SAME(zepcoding::findAny(from, end, u',', u'=', u'.', Form::Fast)
                 == zepcoding::findAny(from, end, u',', u'=', u'.', Form::Plain),
             "findAny", text);
        if (end - from < 7)
            break;
    }
}

void checkCleanList(const QString& text)
{
    const bool clean = zepcoding::isCleanList(text, Form::Fast);
    SAME(clean == zepcoding::isCleanList(text, Form::Plain), "isCleanList", text);
    if (!clean)
        return;
    const zepcoding::ListShape shape = zepcoding::listShape(text);
    CHECK(shape.isList, "a clean list text is not a list", text);
    std::vector<char16_t> scratch(std::size_t(text.size()) + 1);
    zepcoding::forEachItem(text, shape, [&](qsizetype, QStringView item, qsizetype) {
        zepreader::DecodeReport found;
        zepcoding::decodeInto(item, scratch.data(), nullptr, false, &found);
        CHECK(found.empty(), "an item of a clean list text has a problem", text);
        return true;
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textFrom(data, size);
    checkDecoding(text);
    checkEncoding(text);
    checkSearch(text);
    checkCleanList(text);
    checkCleanList(QLatin1Char('#') + QString::number(text.count(QLatin1Char(',')) + 1) + QLatin1Char(':') + text);
    return 0;
}
