// Internal, not API.
//
// Dates and times as the text form holds them: ISO 8601 text with milliseconds and the
// offset from UTC, in an eString (the format has no date kind).

#ifndef ZEPBASE_ZEPDATETIME_P_H
#define ZEPBASE_ZEPDATETIME_P_H

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace zepdatetime {

// "2024-06-07T12:34:56.789+02:00", or "...Z" for UTC and for an offset that is not a
// whole number of minutes (ISO 8601 has none finer), which is written as the same
// moment in UTC. A null string for a QDateTime that is not valid or lies outside the
// years 1 to 9999.
QString textOf(const QDateTime& dateTime);

// The date and time of such a text, with its offset; invalid for any other text.
QDateTime fromText(const QString& text);

} // namespace zepdatetime

#endif // ZEPBASE_ZEPDATETIME_P_H
