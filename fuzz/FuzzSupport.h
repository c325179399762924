// Shared by the fuzz targets: turning fuzz bytes into texts, a silent log, and a
// property check that stops the run with the input saved.

#ifndef ZEPBASE_FUZZ_FUZZSUPPORT_H
#define ZEPBASE_FUZZ_FUZZSUPPORT_H

#include "MessageCapture.h"

#include <zepbase/ZEPParseError.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Bytes as a text: UTF-8, or, after a UTF-16LE byte-order mark (never valid
// UTF-8), raw UTF-16 code units, so lone surrogates and U+0000 reach the readers.
inline QString textFromBytes(const uint8_t* data, size_t size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        QString text;
        text.reserve(int((size - 2) / 2));
        for (size_t i = 2; i + 1 < size; i += 2)
            text.append(QChar(ushort(data[i] | (data[i + 1] << 8))));
        return text;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
}

// The library logs every bad escape; a fuzz run would spend its time printing.
// The lines are kept instead, for the targets that check what was logged.
inline MessageCapture& libraryLog()
{
    static MessageCapture capture;
    return capture;
}

inline void silenceLog()
{
    libraryLog();
}

// The lines logged since the last call, with the "<pid>:" prefix removed.
inline QStringList takeLoggedLines()
{
    return libraryLog().take();
}

// A readable, escaped form of a text for failure reports.
inline QByteArray show(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != '\\')
            out.append(char(u));
        else
            out.append("\\u").append(QByteArray::number(u, 16).rightJustified(4, '0'));
    }
    return out;
}

inline QByteArray show(const QStringList& list)
{
    QByteArray out = "[";
    for (int i = 0; i < list.size(); ++i)
        out.append(i ? ", \"" : "\"").append(show(list.at(i))).append('"');
    return out.append(']');
}

// A reporting reader's error beside its plain form's log lines: a problem has an
// offset in the text, no problem has none, and whatever made a log line is a problem.
inline bool errorFits(const ZEPParseError& error, const QString& text, const QStringList& plainLines)
{
    if (error.kind == ZEPParseError::NoError)
        return error.offset == -1 && error.itemPath.isEmpty() && plainLines.isEmpty();
    return error.offset >= 0 && error.offset <= text.size();
}

[[noreturn]] inline void fail(const char* file, int line, const char* condition, const QByteArray& detail)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, condition, detail.constData());
    std::abort();
}

} // namespace fuzz

// Aborts (so libFuzzer keeps the input) when the property does not hold.
#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::fuzz::fail(__FILE__, __LINE__, #condition, (detail));                                                    \
    } while (false)

#endif // ZEPBASE_FUZZ_FUZZSUPPORT_H
