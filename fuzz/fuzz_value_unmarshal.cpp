// The value reader on any text: the kind follows the tag letter ("a" and "b", which the
// writer uses for eNull and eEmpty, read back as those kinds), the content follows the
// decoded body, any other tag logs its one line and gives eNull, and what was read
// re-marshals to a fixed point.

#include "MarshalSettling.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <cmath>

namespace {

const QLatin1String kTagError("Error  could not unmarshal data value ");

QString reread(const QString& text)
{
    return ZEPValue::unmarshal(text).marshal();
}

void checkContent(const QString& text, const ZEPValue& value, const QStringList& lines)
{
    const QByteArray where = "input: " + fuzz::show(text) + "\nlines: " + fuzz::show(lines);
    if (text.isEmpty()) {
        FUZZ_CHECK(value.type() == eNull && lines.isEmpty(), where);
        return;
    }
    const QString body = unmarshalString(text.mid(1));
    const ushort tag = text.at(0).unicode();
    // The log hands its line on as a UTF-8 C string: it ends at a U+0000 of the text
    // and a lone surrogate becomes "?". Both forms are taken here; the log's own tests
    // pin the line.
    const QString line = kTagError + text;
    const QString asLogged = QString::fromUtf8(line.toUtf8().constData());
    const bool tagError = !lines.isEmpty() && (lines.last() == line || lines.last() == asLogged);
    switch (tag) {
    case 'a':
        FUZZ_CHECK(value.type() == eNull, where);
        break;
    case 'b':
        FUZZ_CHECK(value.type() == eEmpty, where);
        break;
    case 'c':
        FUZZ_CHECK(value.type() == eBool && value.asBool() == (body == QLatin1String("true")), where);
        break;
    case 'd':
        FUZZ_CHECK(value.type() == eLong && value.asLong() == body.toInt(), where);
        break;
    case 'e': {
        bool ok = false;
        const double parsed = body.toDouble(&ok);
        const double held = value.asDouble();
        const bool same = held == parsed || (std::isnan(held) && std::isnan(parsed)) || (!ok && held == 0.0);
        FUZZ_CHECK(value.type() == eDouble && same, where);
        break;
    }
    case 'h':
        FUZZ_CHECK(value.type() == eString && value.asString() == body, where);
        break;
    case 'i':
        FUZZ_CHECK(value.type() == eDictionary && value.asDictionary() != nullptr, where);
        break;
    case 'j':
        FUZZ_CHECK(value.type() == eStringList && value.asString() == body, where);
        break;
    default:
        FUZZ_CHECK(value.type() == eNull && tagError, where);
        return;
    }
    FUZZ_CHECK(!tagError, where);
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
    ZEPValue value = ZEPValue::unmarshal(text);
    const QStringList lines = fuzz::takeLoggedLines();
    checkContent(text, value, lines);
    const QString written = value.marshal();

    // The reporting form reads the same value and logs the same lines.
    fuzz::takeLoggedLines();
    ZEPParseError error;
    ZEPValue reported = ZEPValue::unmarshal(text, &error);
    const QByteArray where = "input: " + fuzz::show(text) + "\nkind: " + QByteArray::number(int(error.kind));
    FUZZ_CHECK(fuzz::takeLoggedLines() == lines, where);
    FUZZ_CHECK(reported.type() == value.type() && reported.marshal() == written, where);
    FUZZ_CHECK(fuzz::errorFits(error, text, lines), where);

    fuzz::checkSettles(text, written, reread);
    fuzz::takeLoggedLines();
    return 0;
}
