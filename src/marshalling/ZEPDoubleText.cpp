#include "ZEPDoubleText_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QLocale>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

// Defined by <charconv> where it converts doubles too.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define ZEPBASE_DOUBLE_TO_CHARS 1
#else
#define ZEPBASE_DOUBLE_TO_CHARS 0
#endif

namespace zepdouble {

namespace {

// A finite double as sign, significant digits (no trailing zeros but for zero itself)
// and the decimal exponent of the first digit.
struct Decimal
{
    char digits[24];
    int count = 0;
    int exponent = 0;
};

// Reads "d[.ddd]e[+-]xx", the scientific form of both digit sources, without its sign.
void fromScientific(const char* text, const char* end, Decimal& decimal)
{
    const char* p = text;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            decimal.digits[decimal.count++] = *p;
    }
    ++p;
    const bool negative = p < end && *p == '-';
    int exponent = 0;
    for (++p; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    decimal.exponent = negative ? -exponent : exponent;
}

void shortestDigits(double magnitude, Decimal& decimal, DigitSource source)
{
#if ZEPBASE_DOUBLE_TO_CHARS
    if (source == DigitSource::Fast) {
        char text[kMaxText];
        const std::to_chars_result written
            = std::to_chars(text, text + kMaxText, magnitude, std::chars_format::scientific);
        fromScientific(text, written.ptr, decimal);
        return;
    }
#else
    Q_UNUSED(source);
#endif
    const QByteArray text = QByteArray::number(magnitude, 'e', QLocale::FloatingPointShortest);
    fromScientific(text.constData(), text.constData() + text.size(), decimal);
}

// The "g" form with six significant digits, for the doubles below the normal range,
// where several six-digit decimals may read back and this one, the double rounded to
// six digits, is not the shortest digits padded with zeros.
int gWithSixDigits(double magnitude, char* out, DigitSource source)
{
#if ZEPBASE_DOUBLE_TO_CHARS
    if (source == DigitSource::Fast)
        return int(std::to_chars(out, out + kMaxText, magnitude, std::chars_format::general, 6).ptr - out);
#else
    Q_UNUSED(source);
#endif
    const QByteArray text = QByteArray::number(magnitude, 'g', 6);
    std::memcpy(out, text.constData(), size_t(text.size()));
    return int(text.size());
}

char* appendDigits(char* out, const char* digits, int count)
{
    std::memcpy(out, digits, size_t(count));
    return out + count;
}

// Lays the digits out in fixed or exponent notation. Six digits or fewer as "g" with
// precision 6 does (the exponent form below 1e-4 and from 1e6 on); more as the shortest
// form does: fixed notation unless the exponent form is shorter.
char* layOut(const Decimal& decimal, char* out)
{
    const int count = decimal.count;
    const int exponent = decimal.exponent;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    const int exponentDigits = magnitude >= 100 ? 3 : 2;
    bool scientific;
    if (count <= 6) {
        scientific = exponent < -4 || exponent >= 6;
    } else {
        const int fixedLength
            = exponent >= 0 ? std::max(count, exponent + 1) + (count > exponent + 1 ? 1 : 0) : count + 1 - exponent;
        scientific = count + (count > 1 ? 1 : 0) + 2 + exponentDigits < fixedLength;
    }
    if (scientific) {
        *out++ = decimal.digits[0];
        if (count > 1) {
            *out++ = '.';
            out = appendDigits(out, decimal.digits + 1, count - 1);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        if (exponentDigits == 3)
            *out++ = char('0' + magnitude / 100);
        *out++ = char('0' + magnitude / 10 % 10);
        *out++ = char('0' + magnitude % 10);
    } else if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            *out++ = i < count ? decimal.digits[i] : '0';
        if (count > exponent + 1) {
            *out++ = '.';
            out = appendDigits(out, decimal.digits + exponent + 1, count - exponent - 1);
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int i = 1; i < -exponent; ++i)
            *out++ = '0';
        out = appendDigits(out, decimal.digits, count);
    }
    return out;
}

int copyText(const char* text, char* out)
{
    const size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return int(length);
}

} // namespace

int doubleText(double value, char* out, DigitSource source)
{
    if (std::isnan(value))
        return copyText("nan", out);
    if (std::isinf(value))
        return copyText(value < 0 ? "-inf" : "inf", out);
    char* p = out;
    if (std::signbit(value))
        *p++ = '-';
    const double magnitude = std::fabs(value);
    Decimal decimal;
    shortestDigits(magnitude, decimal, source);
    if (decimal.count <= 6 && magnitude != 0.0 && magnitude < DBL_MIN)
        p += gWithSixDigits(magnitude, p, source);
    else
        p = layOut(decimal, p);
    return int(p - out);
}

} // namespace zepdouble
