// The reading of one value text (see ZEPValueParser_p.h).

#include "ZEPValueParser_p.h"

#include "ZEPDecodeObservers_p.h"
#include "foundation/ZEPTextFormat_p.h"
#include "foundation/ZEPText_p.h"
#include "values/ZEPValue_p.h"

#include <zepbase/ZEPBase.h>

#include <QtCore/QLatin1String>
#include <QtCore/QVarLengthArray>

#include <charconv>
#include <cmath>
#include <utility>

using zepreader::ParsedValue;
using zepreader::ProblemTarget;

namespace {

// The number that a decoded body stands for when it is decimal notation of the shape
// that QString::number writes ("-1.5", "2e+08", "1.23457e-05") and the number is
// normal. QString::toDouble rounds such a text correctly, as std::from_chars does, so
// both give the same number. False for everything else, which Qt then reads.
bool readPlainDouble(QStringView decoded, double& number)
{
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char text[32];
    if (decoded.isEmpty() || decoded.size() > qsizetype(sizeof text))
        return false;
    const qsizetype length = decoded.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = decoded.utf16()[i];
        if (unit >= 0x80)
            return false;
        text[i] = char(unit);
    }
    const char* p = text;
    const char* const end = text + length;
    const auto digits = [&p, end] {
        const char* const first = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p - first;
    };
    if (*p == '-')
        ++p;
    if (digits() == 0)
        return false;
    if (p < end && *p == '.') {
        ++p;
        if (digits() == 0)
            return false;
    }
    if (p < end && *p == 'e') {
        ++p;
        if (p == end || (*p != '+' && *p != '-'))
            return false;
        ++p;
        const auto exponentDigits = digits();
        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }
    if (p != end)
        return false;
    const std::from_chars_result read = std::from_chars(text, end, number);
    return read.ec == std::errc() && read.ptr == end && std::isnormal(number);
#else
    Q_UNUSED(decoded);
    Q_UNUSED(number);
    return false;
#endif
}

void report(ProblemTarget* target, ZEPParseError::Kind kind, qsizetype at, QStringView detail = QStringView())
{
    if (target && target->wantsMore())
        target->report(kind, at, detail, -1);
}

// Decodes the encoded text at `at` into `out` (room for encoded.size() units), logged
// as unmarshalString logs; its problems go to `target`.
qsizetype decodeReported(QStringView encoded, qsizetype at, char16_t* out, zepcoding::DecodeNotes& notes,
                         ProblemTarget* target)
{
    if (!target || !target->wantsMore())
        return zepcoding::decodeInto(encoded, out, &notes, true);
    zepreader::DecodeReport found;
    const qsizetype length = zepcoding::decodeInto(encoded, out, &notes, true, &found);
    if (!found.empty())
        zepreader::reportDecoding(found, notes, at, *target);
    return length;
}

// The same into a new string.
QString decodeReported(QStringView encoded, qsizetype at, zepcoding::DecodeNotes& notes, ProblemTarget* target)
{
    if (!target || !target->wantsMore())
        return zepcoding::decode(encoded, &notes, true);
    zepreader::DecodeReport found;
    QString text = zepcoding::decode(encoded, &notes, true, &found);
    if (!found.empty())
        zepreader::reportDecoding(found, notes, at, *target);
    return text;
}

// Whether the items of a list text, decoded all at once as texts joined by commas,
// have no problem. An escape cut short by a comma does not read then, and a character
// cut short by one is not UTF-8, so nothing an item has goes unseen; items that show
// a problem so are looked at one by one.
class ItemsLookClean final : public zepcoding::DecodeObserver
{
public:
    static bool check(QStringView items)
    {
        QVarLengthArray<char16_t, 256> decoded(zepcoding::stringSize(items.size()));
        ItemsLookClean observer;
        zepcoding::decodeInto(items, decoded.data(), nullptr, false, &observer);
        return observer.m_clean;
    }

    void restart() override { m_clean = true; }
    void problem(ZEPParseError::Kind, qsizetype) override { m_clean = false; }

private:
    ItemsLookClean()
        : DecodeObserver(false, u',')
    {
    }

    bool m_clean = true;
};

// BadList for a held list text `held` that is not an encoded list, else the problems
// of its items: positions in `held` are mapped to `body`, which it was decoded from at
// `bodyAt`, by decoding the body once more when an item has a problem.
void checkList(QStringView held, QStringView body, qsizetype bodyAt, qsizetype valueAt, ProblemTarget& target)
{
    if (held.isEmpty() || !target.wantsMore() || zepcoding::isCleanList(held))
        return;
    const zepcoding::ListShape shape = zepcoding::listShape(held);
    if (!shape.isList) {
        target.report(ZEPParseError::BadList, valueAt, QStringView(), -1);
        return;
    }
    if (ItemsLookClean::check(held.mid(shape.itemsAt, shape.itemsEnd - shape.itemsAt)))
        return;
    zepreader::PositionMap map;
    bool mapped = false;
    QVarLengthArray<char16_t, 256> scratch;
    zepcoding::forEachItem(held, shape, [&](qsizetype index, QStringView item, qsizetype itemAt) {
        scratch.resize(zepcoding::stringSize(item.size()));
        zepreader::DecodeReport found;
        zepcoding::DecodeNotes notes;
        zepcoding::decodeInto(item, scratch.data(), &notes, false, &found);
        for (const zepreader::CodingProblem& problem : found) {
            if (!target.wantsMore())
                return false;
            if (!mapped) {
                QVarLengthArray<char16_t, 256> decoded(zepcoding::stringSize(body.size()));
                zepreader::DecodeReport mapper(&map);
                zepcoding::decodeInto(body, decoded.data(), nullptr, false, &mapper);
                mapped = true;
            }
            const QStringView detail = problem.kind == ZEPParseError::BadEscape ? notes.escapeText() : QStringView();
            target.report(problem.kind, bodyAt + map.sourceOf(itemAt + problem.at), detail, index);
        }
        return target.wantsMore();
    });
}

} // namespace

ProblemTarget::~ProblemTarget() = default;

void zepreader::reportDecoding(const DecodeReport& report, const zepcoding::DecodeNotes& notes, qsizetype at,
                               ProblemTarget& target)
{
    for (const CodingProblem& problem : report) {
        if (!target.wantsMore())
            return;
        const QStringView detail = problem.kind == ZEPParseError::BadEscape ? notes.escapeText() : QStringView();
        target.report(problem.kind, at + problem.at, detail, -1);
    }
}

// The order of the messages (a bad escape in the body, then an unknown tag) is that of
// decoding the whole body first.
ParsedValue zepreader::parseValue(QStringView text, qsizetype valueAt, ProblemTarget* target)
{
    ParsedValue parsed;
    if (text.isEmpty())
        return parsed;
    const char16_t tag = text.utf16()[0];
    const QStringView body = text.mid(1);
    const qsizetype bodyAt = valueAt + 1;
    zepcoding::DecodeNotes notes;
    const auto decodeBody = [&] {
        QString decoded = decodeReported(body, bodyAt, notes, target);
        parsed.cutShort = notes.cutShort();
        return decoded;
    };

    switch (tag) {
    case zepformat::kTagLong: {
        parsed.type = eLong;
        if (zeptext::readDecimal(body, parsed.number))
            return parsed;
        bool ok = false;
        const qint32 number = zeptext::toInt32(decodeBody(), 10, &ok);
        parsed.number = ok ? number : qint32(0);
        if (!ok)
            report(target, ZEPParseError::BadNumber, valueAt);
        return parsed;
    }
    case zepformat::kTagBool: {
        parsed.type = eBool;
        if (body == QLatin1String(zepformat::kTrueText) || body == QLatin1String(zepformat::kFalseText)) {
            parsed.flag = body.size() == 4;
            return parsed;
        }
        const QString decoded = decodeBody();
        parsed.flag = decoded == QLatin1String(zepformat::kTrueText);
        if (!parsed.flag && decoded != QLatin1String(zepformat::kFalseText))
            report(target, ZEPParseError::BadBool, valueAt);
        return parsed;
    }
    case zepformat::kTagDouble: {
        parsed.type = eDouble;
        // Read where it is decoded, without a string of its own.
        QVarLengthArray<char16_t, 64> decoded(zepcoding::stringSize(body.size()));
        const qsizetype length = decodeReported(body, bodyAt, decoded.data(), notes, target);
        parsed.cutShort = notes.cutShort();
        const QStringView number(decoded.data(), length);
        if (readPlainDouble(number, parsed.real))
            return parsed;
        bool ok = false;
        parsed.real = number.toDouble(&ok);
        if (!ok) {
            parsed.real = 0.0;
            report(target, ZEPParseError::BadNumber, valueAt);
        }
        return parsed;
    }
    case zepformat::kTagString:
        parsed.type = eString;
        parsed.text = decodeBody();
        return parsed;
    case zepformat::kTagStringList:
        parsed.isList = true;
        parsed.text = decodeBody();
        if (target)
            checkList(parsed.text, body, bodyAt, valueAt, *target);
        return parsed;
    default:
        break;
    }

    // Decoded for its messages and problems only (and for what zepdump shows): a body
    // without "!" decodes without a message.
    const bool escapes = body.contains(QLatin1Char('!'));
    if (escapes || target) {
        QString decoded = decodeBody();
        parsed.text = escapes ? std::move(decoded) : body.toString();
    } else {
        parsed.text = body.toString();
    }
    switch (tag) {
    case zepformat::kTagNull:
        // Written for eNull and eEmpty values; both read back as the kind they were.
        parsed.text.clear();
        return parsed;
    case zepformat::kTagEmpty:
        parsed.text.clear();
        parsed.type = eEmpty;
        return parsed;
    default:
        break;
    }
    parsed.noKind = true;
    ZEPBase::logError(QStringLiteral("could not unmarshal data value %1").arg(text.toString()));
    report(target, ZEPParseError::UnknownTag, valueAt, text.left(1));
    return parsed;
}

void zepreader::store(ZEPValue& slot, ParsedValue& parsed)
{
    if (parsed.isList) {
        ZEPValuePrivate::setListText(slot, std::move(parsed.text));
        return;
    }
    switch (parsed.type) {
    case eEmpty:
        slot.set();
        break;
    case eBool:
        slot.set(parsed.flag);
        break;
    case eLong:
        slot.set(parsed.number);
        break;
    case eDouble:
        slot.set(parsed.real);
        break;
    case eString:
        slot.set(parsed.text);
        break;
    default:
        slot.clear();
        break;
    }
}
