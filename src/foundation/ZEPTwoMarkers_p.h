// Internal, not API.
//
// Several texts of the library are a pattern "<before>%1<middle>%2" filled by two
// successive QString::arg() calls, first argument first. That order is part of the
// result: a marker that the first argument brings in ("%1" in a file name, say) is what
// the second call then fills, in place of the pattern's own %2.

#ifndef ZEPBASE_ZEPTWOMARKERS_P_H
#define ZEPBASE_ZEPTWOMARKERS_P_H

#include <QtCore/QLatin1String>
#include <QtCore/QString>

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

} // namespace zeptext

#endif // ZEPBASE_ZEPTWOMARKERS_P_H
