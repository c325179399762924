// Internal, not API.
//
// Small text builders and rules shared by the library's units.
//
// Several texts of the library are a pattern "<before>%1<middle>%2" filled by two
// successive QString::arg() calls, first argument first. That order is part of the
// result: a marker that the first argument brings in ("%1" in a file name, say) is what
// the second call then fills, in place of the pattern's own %2.

#ifndef ZEPBASE_ZEPTEXT_P_H
#define ZEPBASE_ZEPTEXT_P_H

#include <QtCore/QLatin1String>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

namespace zeptext {

// Sets `out` to the pattern before + "%1" + middle + "%2" filled by .arg(first).arg(second).
// `before` and `middle` hold no "%". When `first` holds none either, the result is the
// plain join, built into the buffer that `out` already has, without arg()'s scans.
inline void fillTwoMarkers(QString& out, QLatin1String before, const QString& first, QLatin1String middle,
                           const QString& second)
{
    if (first.contains(QLatin1Char('%'))) {
        out = QString(before + QLatin1String("%1") + middle + QLatin1String("%2")).arg(first).arg(second);
        return;
    }
    out.resize(0);
    out.append(before).append(first).append(middle).append(second);
}

// Appends `value` in decimal, as QString::number writes it, without a temporary string.
// Not inlined: the digit buffer stays off the frames of its callers.
Q_NEVER_INLINE inline void appendDecimal(QString& out, qint64 value)
{
    char16_t digits[20];
    char16_t* const end = digits + 20;
    char16_t* first = end;
    quint64 magnitude = value < 0 ? 0u - quint64(value) : quint64(value);
    do {
        *--first = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--first = u'-';
    out.append(reinterpret_cast<const QChar*>(first), int(end - first));
}

// How many characters appendDecimal() appends for `value`.
inline qsizetype decimalLength(qint64 value)
{
    quint64 magnitude = value < 0 ? 0u - quint64(value) : quint64(value);
    qsizetype length = value < 0 ? 2 : 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++length;
    }
    return length;
}

// Appends `count` UTF-16 units. Qt 5 counts in int; every run appended this way is
// part of a QString already, whose size fits.
inline void appendUnits(QString& out, const char16_t* units, qsizetype count)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    out.append(reinterpret_cast<const QChar*>(units), int(count));
#else
    out.append(reinterpret_cast<const QChar*>(units), count);
#endif
}

// A text built by appending keeps no more than a quarter of its length unused: the
// room that reserve() and growth left is given back once the text is complete.
inline void trimSlack(QString& text)
{
    if (text.capacity() - text.size() > text.size() / 4 + 32)
        text.squeeze();
}

// The number that `text` stands for when it is written the way QString::number writes
// a 32-bit number of at most nine digits, which QString::toInt reads back unchanged:
// read without Qt's number rules. False for every other text.
inline bool readDecimal(QStringView text, qint32& number)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    const bool negative = p < end && *p == u'-';
    if (negative)
        ++p;
    const qsizetype digits = end - p;
    if (digits < 1 || digits > 9 || (*p == u'0' && (digits > 1 || negative)))
        return false;
    qint32 magnitude = 0;
    for (; p < end; ++p) {
        const unsigned digit = unsigned(*p) - u'0';
        if (digit > 9)
            return false;
        magnitude = magnitude * 10 + qint32(digit);
    }
    number = negative ? -magnitude : magnitude;
    return true;
}

// QString::toInt by Qt 5's rules on either Qt: the white space it passes over at both
// ends is any Unicode white space, where Qt 6 passes over ASCII blanks only.
inline qint32 toInt32(QStringView text, int base, bool* ok)
{
    return text.trimmed().toInt(ok, base);
}

} // namespace zeptext

#endif // ZEPBASE_ZEPTEXT_P_H
