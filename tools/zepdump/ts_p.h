// zepdump internals, not API: `zepdump ts`.
#ifndef ZEPDUMP_TS_P_H
#define ZEPDUMP_TS_P_H

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace zepdump {

// `zepdump ts [-o OUTPUT] FILE...`: every translatable value (a three-item list of
// context, source text and disambiguation) of the dictionary texts in the files, as
// one Qt .ts file on `out` or in OUTPUT. Each message's locations are "<FILE>:<item
// path>" with FILE as given: lupdate, reading the file, takes an absolute one and
// writes it relative to the .ts files it updates. `error` gets each problem as one line without
// the "zepdump: " prefix. Returns the exit status: 0, 1 when a text held problems (the
// .ts is written all the same), 2 for a usage error or a file that cannot be read or
// written (nothing is written then).
int writeTranslationSource(const QStringList& arguments, const std::function<void(const QString&)>& out,
                           const std::function<void(const QString&)>& error);

} // namespace zepdump

#endif // ZEPDUMP_TS_P_H
