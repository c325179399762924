// The text that the writer gives a double, made the plain way with Qt (header-only):
// the six significant digits of QString::number(value, 'g', 6) where they read back to
// the same double, otherwise Qt's shortest text that does; "-0" for a negative zero.

#ifndef ZEPBASE_TESTS_DOUBLETEXT_H
#define ZEPBASE_TESTS_DOUBLETEXT_H

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <cmath>
#include <cstdint>
#include <cstring>

inline QString referenceDoubleText(double value)
{
    if (value == 0.0 && std::signbit(value))
        return QStringLiteral("-0");
    const QString six = QString::number(value, 'g', 6);
    if (!std::isfinite(value) || six.toDouble() == value)
        return six;
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The same double to the bit, NaN for NaN.
inline bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

#endif // ZEPBASE_TESTS_DOUBLETEXT_H
