#include <zepbase/ZEPStrings.h>

#include "ZEPCodingTables_p.h"
#include "ZEPDecodeObservers_p.h"
#include "ZEPFastCoding_p.h"
#include "ZEPStringCoding_p.h"
#include "foundation/ZEPText_p.h"
#include "foundation/ZEPUtf8_p.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QByteArray>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

// The encoder and decoder work on the UTF-16 units of the text and produce or read
// the UTF-8 bytes that the format is defined on without building them in a buffer:
// the encoder writes the escapes of each character's bytes as QString::toUtf8 gives
// them (zeptext::putUtf8). Where the UTF-16 form of an encoded text is not an exact
// stand-in for its bytes (a non-ASCII character in it, malformed UTF-8 after decoding,
// an odd escape inside a character) the decoder starts again on the bytes and leaves
// the UTF-8 decisions to Qt's decoder, so the results are Qt's in every case.
//
// The loops below are the definition. Where the fast forms are built in, each loop
// first lets them take what they can (ZEPFastCoding_p.h) and goes on from where they
// stop; the loops alone give the same results.

using namespace zepcoding;
using zeptext::putUtf8;

// ---- encoding --------------------------------------------------------------

namespace {

template <Form form>
zepcoding::EncodedSize measureAs(QStringView text)
{
    zepcoding::EncodedSize size;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        if constexpr (form == Form::Fast) {
            p = zepfast::measure(p, end, size.units, size.escapes);
            if (p == end)
                break;
        }
        // One character at a time up to the end of the block the fast form stopped at.
        const char16_t* const stop = std::min(end, p + 16);
        while (p < stop) {
            const unsigned u = *p;
            if (u == 0)
                return size;
            if (isPlainUnit(u)) {
                ++size.units;
                ++p;
                continue;
            }
            putUtf8(p, end, [&size](unsigned) {
                size.units += 3;
                ++size.escapes;
            });
        }
    }
    return size;
}

template <Form form>
char16_t* encodeAs(QStringView text, char16_t* o)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        if constexpr (form == Form::Fast) {
            p = zepfast::encode(p, end, o);
            if (p == end)
                break;
        }
        if (!encodeUnit(p, end, o))
            break;
    }
    return o;
}

} // namespace

zepcoding::EncodedSize zepcoding::measureEncoding(QStringView text, Form form)
{
    return form == Form::Fast ? measureAs<Form::Fast>(text) : measureAs<Form::Plain>(text);
}

char16_t* zepcoding::encodeInto(QStringView text, char16_t* out, Form form)
{
    return form == Form::Fast ? encodeAs<Form::Fast>(text, out) : encodeAs<Form::Plain>(text, out);
}

void zepcoding::appendEncoded(QString& out, QStringView text, Form form)
{
    const qsizetype start = out.size();
    const qsizetype length = measureEncoding(text, form).units;
    out.resize(stringSize(start + length + kEncodeSlack));
    encodeInto(text, reinterpret_cast<char16_t*>(out.data()) + start, form);
    out.resize(stringSize(start + length));
}

void zepcoding::RepeatedEncoding::encode(QStringView text)
{
    m_once.resize(0);
    appendEncoded(m_once, text);
}

qsizetype zepcoding::RepeatedEncoding::size(int times) const
{
    return m_once.size() + countOf(m_once, u'!') * 2 * qsizetype(times - 1);
}

void zepcoding::RepeatedEncoding::appendTo(QString& out, int times)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(m_once.constData());
    const char16_t* const end = p + m_once.size();
    if (times == 1) {
        zeptext::appendUnits(out, p, end - p);
        return;
    }
    while (p < end) {
        const char16_t* const escape = findAny(p, end, u'!', u'!', u'!');
        zeptext::appendUnits(out, p, escape - p);
        if (escape == end)
            break;
        out += QLatin1Char('!');
        appendRepeats(out, times - 1);
        p = escape + 1;
    }
}

void zepcoding::RepeatedEncoding::appendRepeats(QString& out, int count)
{
    const qsizetype units = 2 * qsizetype(count);
    while (m_repeats.size() < units)
        m_repeats += QLatin1String("21");
    zeptext::appendUnits(out, reinterpret_cast<const char16_t*>(m_repeats.constData()), units);
}

// ---- decoding --------------------------------------------------------------

namespace {

using Kind = ZEPParseError::Kind;

enum class DecodeEnd {
    Complete,  // the whole text was read
    BadEscape, // an escape did not read as a number
    GaveUp,    // the UTF-16 form cannot stand in for the bytes: use the byte path
};

// Reads the escape text of 0 to 2 characters that starts at `digits` by Qt's number
// rules (sign, blanks...). Returns the byte, or -1 with `text` set when it is not a
// number. The text stops at the end of the input or at a zero unit.
template <typename Unit>
int parseEscape(const Unit* digits, const Unit* end, qsizetype& count, QString& text)
{
    count = 0;
    while (count < 2 && digits + count < end && digits[count] != 0)
        ++count;
    if constexpr (sizeof(Unit) == 1) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(digits), int(count));
    } else {
        text = QString(int(count), Qt::Uninitialized);
        std::copy(digits, digits + count, reinterpret_cast<char16_t*>(text.data()));
    }
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? (value & 0xFF) : -1;
}

// Keeps the text of an escape that did not read (at most two characters: the two
// units, or the decoding of the two bytes, after the "!").
void keepEscape(zepcoding::DecodeNotes& notes, const QString& text)
{
    notes.escapeLength = int(std::min<qsizetype>(text.size(), 2));
    std::copy(text.utf16(), text.utf16() + notes.escapeLength, notes.escape);
}

struct Direct
{
    DecodeEnd end = DecodeEnd::Complete;
    qsizetype length = 0;
    zepcoding::DecodeNotes notes;
};

// What a decoding tells its observer: nothing at all when `observed` is false, so
// that the plain readers' loops hold no trace of it.
template <bool observed>
struct Tell
{
    zepcoding::DecodeObserver* observer;

    void problem(Kind kind, qsizetype at) const
    {
        if constexpr (observed)
            observer->problem(kind, at);
    }
    void token(qsizetype at, qsizetype decodedWidth, qsizetype sourceWidth) const
    {
        if constexpr (observed) {
            if (observer->places)
                observer->token(at, decodedWidth, sourceWidth);
        }
    }
    // Whether a literal unit is one that encoded text holds.
    bool stands(unsigned unit) const
    {
        if constexpr (observed)
            return isPlainUnit(unit) || (unit == observer->separator && unit != 0);
        return true;
    }
    // The digits of an escape that read: Qt's rules take a sign or a blank among them.
    template <typename Unit>
    void digits(const Unit* digits, qsizetype count, qsizetype at) const
    {
        if constexpr (observed) {
            for (qsizetype i = 0; i < count; ++i) {
                if (!isPlainUnit(digits[i]))
                    observer->problem(ZEPParseError::Unescaped, at + i);
            }
        }
    }
};

// An escape whose text is not two hex digits, read by Qt's rules. The escape text
// is ASCII here, or the UTF-16 form does not give its bytes. Leaves `p` after the
// escape when it reads.
template <bool observed>
int unusualEscape(const char16_t*& p, const char16_t* begin, const char16_t* end, Direct& result,
                  const Tell<observed>& tell)
{
    const char16_t* const digits = p + 1;
    for (const char16_t* d = digits; d < end && d < digits + 2 && *d != 0; ++d) {
        if (*d >= 0x80) {
            result.end = DecodeEnd::GaveUp;
            return -1;
        }
    }
    qsizetype count = 0;
    QString text;
    const int value = parseEscape(digits, end, count, text);
    if (value < 0) {
        keepEscape(result.notes, text);
        result.end = DecodeEnd::BadEscape;
        result.notes.badEscapeAt = p - begin;
        tell.problem(ZEPParseError::BadEscape, p - begin);
        return -1;
    }
    p = digits + count;
    return value;
}

// After a decoded zero byte the text has ended, but a later bad escape is still
// reported.
template <bool observed>
void checkRest(const char16_t* p, const char16_t* begin, const char16_t* end, Direct& result,
               const Tell<observed>& tell)
{
    while (p < end && *p != 0) {
        if (*p != u'!') {
            ++p;
        } else if (hexEscape(p, end) >= 0) {
            p += 3;
        } else if (unusualEscape(p, begin, end, result, tell) < 0) {
            return;
        }
    }
}

// Decodes well-formed text straight from UTF-16 to UTF-16, into `out`. Output never
// needs more units than the input has: each decoded byte takes at least one input unit.
template <Form form, bool observed>
Q_ALWAYS_INLINE Direct decodeDirect(QStringView encoded, char16_t* out, const Tell<observed>& tell)
{
    Direct result;
    char16_t* o = out;
    const char16_t* const begin = encoded.utf16();
    const char16_t* p = begin;
    const char16_t* const end = p + encoded.size();

    while (p < end) {
        if constexpr (form == Form::Fast) {
            // The fast forms tell no places and, for problems, leave every literal that
            // is not plain to the loop below; with places, only runs of plain units are
            // taken at speed.
            if (end - p >= zepfast::kDecodeMinimum) {
                if constexpr (!observed)
                    zepfast::decode(p, end, o);
                else if (!tell.observer->places)
                    zepfast::decodeStrict(p, end, o, tell.observer->separator);
                else if (*p != u'!')
                    zepfast::copyPlain(p, end, o);
                if (p == end)
                    break;
            }
        }
        // One literal, escape or character at a time.
        const unsigned u = *p;
        if (u != u'!') {
            if (u - 1 >= 0x7F) {
                if (u != 0) {
                    result.end = DecodeEnd::GaveUp;
                } else {
                    result.notes.zeroAt = p - begin;
                    tell.problem(ZEPParseError::ZeroByte, p - begin);
                }
                break;
            }
            if (!tell.stands(u))
                tell.problem(ZEPParseError::Unescaped, p - begin);
            *o++ = char16_t(u);
            ++p;
            continue;
        }
        const char16_t* const escape = p;
        const qsizetype at = escape - begin;
        int lead = hexEscape(p, end);
        if (lead >= 0) {
            p += 3;
        } else {
            lead = unusualEscape(p, begin, end, result, tell);
            if (lead < 0)
                break;
            tell.digits(escape + 1, p - escape - 1, at + 1);
            if (lead != 0 && p - escape < 3 && p == end)
                tell.problem(ZEPParseError::ShortEscape, at);
        }
        if (lead < 0x80) {
            if (lead == 0) {
                result.notes.zeroAt = at;
                tell.problem(ZEPParseError::ZeroByte, at);
                checkRest(p, begin, end, result, tell);
                break;
            }
            tell.token(at, 1, p - escape);
            *o++ = char16_t(lead);
            continue;
        }
        // A multi-byte character: its continuation bytes must follow as plain hex
        // escapes within the ranges that exclude overlong forms, surrogates and
        // code points past U+10FFFF. Anything else is for Qt's decoder.
        const Utf8Lead sequence = utf8Lead(lead);
        if (sequence.continuations < 1) {
            result.end = DecodeEnd::GaveUp;
            break;
        }
        int pending = sequence.continuations;
        unsigned code = unsigned(lead) & (0x7Fu >> (pending + 1));
        unsigned low = unsigned(sequence.low);
        unsigned high = unsigned(sequence.high);
        for (; pending > 0; --pending) {
            const int next = hexEscape(p, end);
            if (next < int(low) || next > int(high))
                break;
            code = (code << 6) | (unsigned(next) & 0x3F);
            low = 0x80;
            high = 0xBF;
            p += 3;
        }
        if (pending > 0) {
            result.end = DecodeEnd::GaveUp;
            break;
        }
        if (code >= 0x10000) {
            tell.token(at, 2, p - escape);
            *o++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            tell.token(at, 1, p - escape);
            *o++ = char16_t(code);
        }
    }
    result.length = o - out;
    return result;
}

// QString::fromUtf8, except that leading byte-order marks stay in the text (Qt
// drops one, which would lose a character the encoder wrote).
QString utf8ToString(const char* bytes, qsizetype length)
{
    static const bool qtDropsBom = QString::fromUtf8("\xEF\xBB\xBF", 3).isEmpty();
    qsizetype marks = 0;
    if (qtDropsBom) {
        while (length - 3 * marks >= 3 && std::memcmp(bytes + 3 * marks, "\xEF\xBB\xBF", 3) == 0)
            ++marks;
    }
    // The UTF-16 form is never longer than the bytes.
    zepcoding::requireStringUnits(length);
    if (marks == 0)
        return QString::fromUtf8(bytes, zepcoding::stringSize(length));
    return QString(zepcoding::stringSize(marks), QChar(0xFEFF))
        + QString::fromUtf8(bytes + 3 * marks, zepcoding::stringSize(length - 3 * marks));
}

// The decoded bytes of the byte path, grouped into the units that Qt's decoder makes
// of them (a well-formed character is one unit, or two past U+FFFF; every byte of
// what is not well-formed one U+FFFD), for the observer: the problems of bytes that
// are not UTF-8, and the places of the units. The position map's tokens are the units
// of one origin that are not a single literal unit.
class ByteUnits
{
public:
    explicit ByteUnits(zepcoding::DecodeObserver* observer)
        : m_observer(observer)
    {
    }

    // A decoded byte from the escape or the character at `origin`.
    void byte(int value, qsizetype origin)
    {
        if (m_pending > 0) {
            if (value >= m_low && value <= m_high) {
                m_origins[m_taken++] = origin;
                if (--m_pending == 0)
                    unit(m_leadOrigin, m_width);
                m_low = 0x80;
                m_high = 0xBF;
                return;
            }
            broken();
        }
        const Utf8Lead lead = utf8Lead(value);
        if (lead.continuations <= 0) {
            if (lead.continuations < 0)
                m_observer->problem(ZEPParseError::BadUtf8, origin);
            unit(origin, 1);
            return;
        }
        m_leadOrigin = origin;
        m_pending = lead.continuations;
        m_width = lead.continuations == 3 ? 2 : 1;
        m_low = lead.low;
        m_high = lead.high;
        m_taken = 0;
        m_origins[m_taken++] = origin;
    }

    // No more bytes: decoding stopped at `sourceEnd`.
    void finish(qsizetype sourceEnd)
    {
        if (m_pending > 0)
            broken();
        close(sourceEnd);
    }

private:
    // The bytes so far of a character that is not completed: one unit each.
    void broken()
    {
        m_observer->problem(ZEPParseError::BadUtf8, m_leadOrigin);
        for (int i = 0; i < m_taken; ++i)
            unit(m_origins[i], 1);
        m_pending = 0;
    }

    // One decoded unit (or, with `width` 2, a surrogate pair) from `origin`.
    void unit(qsizetype origin, int width)
    {
        if (!m_observer->places)
            return;
        if (m_grouped && origin == m_groupOrigin) {
            m_groupWidth += width;
            return;
        }
        close(origin);
        m_grouped = true;
        m_groupOrigin = origin;
        m_groupWidth = width;
    }

    // Ends the units from one origin, the next one starting at `next`.
    void close(qsizetype next)
    {
        if (!m_observer->places)
            return;
        if (!m_grouped) {
            if (next > 0)
                m_observer->token(0, 0, next);
            return;
        }
        const qsizetype sourceWidth = std::max<qsizetype>(next - m_groupOrigin, 0);
        if (m_groupWidth != 1 || sourceWidth != 1)
            m_observer->token(m_groupOrigin, m_groupWidth, sourceWidth);
    }

    zepcoding::DecodeObserver* const m_observer;
    bool m_grouped = false;
    qsizetype m_groupOrigin = 0;
    qsizetype m_groupWidth = 0;
    int m_pending = 0;
    int m_low = 0x80;
    int m_high = 0xBF;
    int m_width = 1;
    qsizetype m_leadOrigin = 0;
    int m_taken = 0;
    qsizetype m_origins[4] = {};
};

// The decoding as the format defines it, on the UTF-8 bytes of the encoded text
// (those that QString::toUtf8 gives): every byte but "!" stands for itself, an escape
// takes the two bytes after it, and the decoded bytes go to Qt's decoder. A U+0000
// ends the text.
template <bool observed>
QString decodeBytes(QStringView encoded, Direct& result, const Tell<observed>& tell)
{
    const char16_t* const begin = encoded.utf16();
    const char16_t* const end = begin + encoded.size();
    const char16_t* p = begin;
    std::string bytes;
    bytes.reserve(std::size_t(encoded.size()));
    bool ended = false;
    result = Direct();
    std::optional<ByteUnits> units;
    if constexpr (observed) {
        tell.observer->restart();
        units.emplace(tell.observer);
    }
    // Where the decoded bytes stop: at a zero or a bad escape, else the end.
    const auto stop = [&](qsizetype at) {
        if constexpr (observed) {
            if (!ended)
                units->finish(at);
        }
        ended = true;
    };

    while (p < end) {
        const qsizetype at = p - begin;
        const unsigned u = *p;
        if (u == 0) {
            if (!ended) {
                result.notes.zeroAt = at;
                stop(at);
                tell.problem(ZEPParseError::ZeroByte, at);
            }
            return utf8ToString(bytes.data(), qsizetype(bytes.size()));
        }
        if (u != u'!') {
            if (ended) {
                ++p;
                continue;
            }
            if (!tell.stands(u))
                tell.problem(ZEPParseError::Unescaped, at);
            putUtf8(p, end, [&](unsigned byte) {
                bytes.push_back(char(byte));
                if constexpr (observed)
                    units->byte(int(byte), at);
            });
            continue;
        }
        // The escape text: the two bytes after the "!", or as many as there are
        // before the end or a zero byte. A character of several bytes among them
        // makes an escape text that reads as no number.
        unsigned char digits[2];
        qsizetype count = 0;
        const char16_t* q = p + 1;
        while (count < 2 && q < end && *q != 0) {
            if (*q < 0x80) {
                digits[count++] = static_cast<unsigned char>(*q++);
                continue;
            }
            putUtf8(q, end, [&](unsigned byte) {
                if (count < 2)
                    digits[count++] = static_cast<unsigned char>(byte);
            });
        }
        qsizetype read = 0;
        QString text;
        const int byte = parseEscape(digits, digits + count, read, text);
        if (byte < 0) {
            keepEscape(result.notes, text);
            result.end = DecodeEnd::BadEscape;
            result.notes.badEscapeAt = at;
            stop(at);
            tell.problem(ZEPParseError::BadEscape, at);
            break;
        }
        // An escape that reads has ASCII digits only, one unit each.
        p = q;
        if (ended)
            continue;
        tell.digits(digits, count, at + 1);
        if (byte == 0) {
            result.notes.zeroAt = at;
            stop(at);
            tell.problem(ZEPParseError::ZeroByte, at);
            continue;
        }
        if (count < 2 && p == end)
            tell.problem(ZEPParseError::ShortEscape, at);
        bytes.push_back(char(byte));
        if constexpr (observed)
            units->byte(byte, at);
    }
    stop(encoded.size());
    return utf8ToString(bytes.data(), qsizetype(bytes.size()));
}

void logBadEscape(QStringView encoded, const zepcoding::DecodeNotes& notes)
{
    ZEPBase::logError(QString(QLatin1String("Could not decode escape in string: %1 (%2)"))
                          .arg(encoded.toString())
                          .arg(notes.escapeText().toString()));
}

template <Form form, bool observed>
qsizetype decodeIntoAs(QStringView encoded, char16_t* out, zepcoding::DecodeNotes* notes, bool log,
                       const Tell<observed>& tell)
{
    Direct decoded = decodeDirect<form>(encoded, out, tell);
    qsizetype length = decoded.length;
    if (decoded.end == DecodeEnd::GaveUp) {
        const QString text = decodeBytes(encoded, decoded, tell);
        // Each decoded unit takes at least one byte, which takes at least one unit.
        length = std::min<qsizetype>(text.size(), encoded.size());
        std::copy(text.utf16(), text.utf16() + length, out);
    }
    if (log && decoded.end == DecodeEnd::BadEscape)
        logBadEscape(encoded, decoded.notes);
    if (notes)
        *notes = std::move(decoded.notes);
    return length;
}

template <Form form, bool observed>
QString decodeAs(QStringView encoded, zepcoding::DecodeNotes* notes, bool log, const Tell<observed>& tell)
{
    QString text(zepcoding::stringSize(encoded.size()), Qt::Uninitialized);
    char16_t* const base = reinterpret_cast<char16_t*>(text.data());
    Direct decoded = decodeDirect<form>(encoded, base, tell);
    if (decoded.end == DecodeEnd::GaveUp) {
        text = decodeBytes(encoded, decoded, tell);
    } else {
        text.resize(zepcoding::stringSize(decoded.length));
        zeptext::trimSlack(text);
    }
    if (log && decoded.end == DecodeEnd::BadEscape)
        logBadEscape(encoded, decoded.notes);
    if (notes)
        *notes = std::move(decoded.notes);
    return text;
}

} // namespace

void zepcoding::DecodeObserver::restart() { }

void zepcoding::DecodeObserver::token(qsizetype, qsizetype, qsizetype) { }

void zepcoding::DecodeObserver::problem(ZEPParseError::Kind, qsizetype) { }

qsizetype zepcoding::decodeInto(QStringView encoded, char16_t* out, DecodeNotes* notes, bool log,
                                DecodeObserver* observer, Form form)
{
    if (observer) {
        const Tell<true> tell{observer};
        return form == Form::Fast ? decodeIntoAs<Form::Fast>(encoded, out, notes, log, tell)
                                  : decodeIntoAs<Form::Plain>(encoded, out, notes, log, tell);
    }
    const Tell<false> none{nullptr};
    return form == Form::Fast ? decodeIntoAs<Form::Fast>(encoded, out, notes, log, none)
                              : decodeIntoAs<Form::Plain>(encoded, out, notes, log, none);
}

QString zepcoding::decode(QStringView encoded, DecodeNotes* notes, bool log, DecodeObserver* observer, Form form)
{
    if (observer) {
        const Tell<true> tell{observer};
        return form == Form::Fast ? decodeAs<Form::Fast>(encoded, notes, log, tell)
                                  : decodeAs<Form::Plain>(encoded, notes, log, tell);
    }
    const Tell<false> none{nullptr};
    return form == Form::Fast ? decodeAs<Form::Fast>(encoded, notes, log, none)
                              : decodeAs<Form::Plain>(encoded, notes, log, none);
}

QString zepcoding::decode(QStringView encoded)
{
    return decodeAs<Form::Fast>(encoded, nullptr, true, Tell<false>{nullptr});
}

// ---- lists ----------------------------------------------------------------

zepcoding::ListShape zepcoding::listShape(QStringView text)
{
    ListShape shape;
    if (text.isEmpty()) {
        shape.isList = true;
        return shape;
    }
    if (text.front() != u'#')
        return shape;
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    const qsizetype colon = findAny(begin, end, u':', u':', u':') - begin;
    if (colon == text.size())
        return shape;
    const QStringView countText = text.mid(1, colon - 1);
    qint32 count = 0;
    bool ok = zeptext::readDecimal(countText, count);
    if (!ok)
        count = zeptext::toInt32(countText, 10, &ok);
    if (!ok)
        return shape;

    // Every "," separates two items, so an item text with c commas holds c + 1
    // items, the last of them possibly empty. When that does not match the count,
    // the older reading applies: a trailing "," closes the last item and an empty
    // item text holds none. Lists written by marshalStringList always match the
    // first reading; the second keeps texts that were readable before readable.
    const QStringView itemText = text.mid(colon + 1);
    const qsizetype commas = countOf(itemText, u',');
    qsizetype items = commas + 1;
    qsizetype itemEnd = itemText.size();
    if (items != count) {
        if (itemText.isEmpty()) {
            items = 0;
        } else if (itemText.endsWith(QLatin1Char(','))) {
            items = commas;
            itemEnd = itemText.size() - 1;
        }
        if (items != count)
            return shape;
    }
    shape.isList = true;
    shape.count = items;
    shape.itemsAt = colon + 1;
    shape.itemsEnd = colon + 1 + itemEnd;
    return shape;
}

namespace {

// Passes over the units from `p` on while they are plain, "," (counted into `commas`)
// or escapes of nonzero bytes that form well-formed UTF-8; false at anything else.
template <Form form>
bool passCleanItems(const char16_t* p, const char16_t* const end, qsizetype& commas)
{
    while (p < end) {
        if constexpr (form == Form::Fast) {
            p = zepfast::skipCleanItems(p, end, commas);
            if (p == end)
                break;
        }
        // One unit or character at a time: from where the fast form stopped, that one
        // and the escapes right after it, or the rest when it is short.
        const char16_t* const stop = form == Form::Plain || end - p < 16 ? end : p + 1;
        do {
            const unsigned u = *p;
            if (isPlainUnit(u) || u == u',') {
                commas += u == u',';
                ++p;
                continue;
            }
            const int lead = hexEscape(p, end);
            if (lead <= 0)
                return false;
            p += 3;
            if (lead < 0x80)
                continue;
            const Utf8Lead sequence = utf8Lead(lead);
            if (sequence.continuations < 1)
                return false;
            int low = sequence.low;
            int high = sequence.high;
            for (int pending = sequence.continuations; pending > 0; --pending) {
                const int next = hexEscape(p, end);
                if (next < low || next > high)
                    return false;
                p += 3;
                low = 0x80;
                high = 0xBF;
            }
        } while (p < end && (p < stop || *p == u'!'));
    }
    return true;
}

} // namespace

bool zepcoding::isCleanList(QStringView text, Form form)
{
    // "#", a count of at most nine digits, ":".
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    if (p == end || *p != u'#')
        return false;
    const char16_t* const digits = ++p;
    quint64 count = 0;
    for (unsigned digit; p < end && (digit = unsigned(*p) - u'0') < 10; ++p)
        count = count * 10 + digit;
    if (p == digits || p - digits > 9 || p == end || *p != u':')
        return false;
    ++p;
    // No item text: one empty item, or none.
    if (p == end)
        return count <= 1;
    qsizetype commas = 0;
    const bool clean
        = form == Form::Fast ? passCleanItems<Form::Fast>(p, end, commas) : passCleanItems<Form::Plain>(p, end, commas);
    return clean && quint64(commas) + 1 == count;
}

QString marshalString(const QString& text)
{
    // A text of plain characters only is its own encoding.
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    const char16_t* plain = zepfast::skipPlain(begin, end);
    while (plain < end && isPlainUnit(*plain))
        ++plain;
    if (plain == end)
        return text;
    // Measured, then written once into a text of exactly its length.
    const qsizetype prefix = plain - begin;
    const qsizetype length = prefix + zepcoding::measureEncoding(QStringView(plain, end - plain)).units;
    QString encoded(zepcoding::stringSize(length + zepcoding::kEncodeSlack), Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(encoded.data());
    std::copy(begin, plain, out);
    zepcoding::encodeInto(QStringView(plain, end - plain), out + prefix);
    encoded.resize(zepcoding::stringSize(length));
    return encoded;
}

QString unmarshalString(const QString& encoded)
{
    return zepcoding::decode(encoded);
}

QString unmarshalString(const QString& encoded, ZEPParseError* error)
{
    if (!error)
        return zepcoding::decode(encoded);
    zepreader::clearError(*error);
    zepreader::DecodeReport found;
    QString decoded = zepcoding::decode(encoded, nullptr, true, &found);
    if (!found.empty()) {
        error->kind = found.begin()->kind;
        error->offset = found.begin()->at;
    }
    return decoded;
}

QString marshalStringList(const QStringList& items)
{
    // "#", the count, ":" and the items with a "," between each two, measured first and
    // written once into a text of exactly that length.
    QString encoded;
    encoded.append(QLatin1Char('#'));
    zeptext::appendDecimal(encoded, items.size());
    encoded.append(QLatin1Char(':'));
    qsizetype length = encoded.size() + std::max<qsizetype>(items.size() - 1, 0);
    for (const QString& item : items)
        length += zepcoding::measureEncoding(item).units;
    const qsizetype start = encoded.size();
    encoded.resize(zepcoding::stringSize(length + zepcoding::kEncodeSlack));
    char16_t* out = reinterpret_cast<char16_t*>(encoded.data()) + start;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            *out++ = u',';
        out = zepcoding::encodeInto(items.at(i), out);
    }
    encoded.resize(zepcoding::stringSize(length));
    return encoded;
}

namespace {

// The list reading of unmarshalStringList; with `error`, the first problem as well.
QStringList readList(const QString& encoded, ZEPParseError* error)
{
    if (encoded.isEmpty())
        return QStringList();
    const zepcoding::ListShape shape = zepcoding::listShape(encoded);
    if (!shape.isList) {
        if (error) {
            error->kind = ZEPParseError::BadList;
            error->offset = 0;
        }
        return QStringList{encoded};
    }

    QStringList decoded;
    decoded.reserve(zepcoding::stringSize(shape.count));
    zepcoding::forEachItem(encoded, shape, [&](qsizetype, QStringView item, qsizetype at) {
        if (error && error->kind == ZEPParseError::NoError) {
            zepreader::DecodeReport found;
            decoded.append(zepcoding::decode(item, nullptr, true, &found));
            if (!found.empty()) {
                error->kind = found.begin()->kind;
                error->offset = at + found.begin()->at;
            }
        } else {
            decoded.append(zepcoding::decode(item));
        }
        return true;
    });
    return decoded;
}

} // namespace

QStringList unmarshalStringList(const QString& encoded)
{
    return readList(encoded, nullptr);
}

QStringList unmarshalStringList(const QString& encoded, ZEPParseError* error)
{
    if (error)
        zepreader::clearError(*error);
    return readList(encoded, error);
}
