// Peak resident memory of one container of 100,000 single-step entries, measured in
// a process of its own so that nothing else is in the figure:
//
//   zepbase_bench_memory <mode> [entries]
//
// modes: baseline (the same process building nothing), zep-long, qmap-long,
// zep-string, qmap-string. Prints "<mode> <entries> <peak RSS in KiB>". The report
// takes the growth over the baseline: both containers pay the same start-up.
//
// The memory of reading a text, beyond what the text and the result hold:
//
//   zepbase_bench_memory read <shape> <MiB>
//   zepbase_bench_memory write <shape> <MiB> <file>
//
// shapes: nested (a chain of dictionaries as deep as the size makes it, past the
// readers' bound from 3 MB on), items (short items), lists (string lists), list (one
// string list of one-character items), escapes (one string of escapes). "read" prints "read <shape> <text KiB as
// UTF-16> <peak KiB over the start> <KiB held after the read>"; the report takes the peak over what the result holds,
// against the text. "write" puts the text into a file, as UTF-8, for the zepdump rows.

#include "NestedText.h"
#include "ProcessStatus.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPStrings.h>

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Each key is made on the spot, as a settings loader would, so the container holds
// the only copy of its characters.
QString keyOf(int index)
{
    return QStringLiteral("setting_%1").arg(index, 6, 10, QLatin1Char('0'));
}

QString textOf(int index)
{
    return QStringLiteral("value %1").arg(index);
}

// The text of a shape, about `units` UTF-16 units long.
QString shapeText(const char* shape, qsizetype units)
{
    QString text;
    text.reserve(units + 64);
    if (std::strcmp(shape, "nested") == 0) {
        // As many levels as make the size: about levels * levels characters.
        int levels = 1;
        while (qsizetype(levels) * levels < units)
            ++levels;
        text = nestedDictionaryText(levels);
    } else if (std::strcmp(shape, "items") == 0) {
        for (int i = 0; text.size() < units; ++i)
            text += (i ? QStringLiteral(",") : QString())
                + QStringLiteral("key%1=d%2").arg(i, 9, 10, QLatin1Char('0')).arg(i % 1000);
    } else if (std::strcmp(shape, "list") == 0) {
        // One string list of one-character items, four characters each in the text.
        const qsizetype count = std::max<qsizetype>(1, (units - 16) / 4);
        QString held = QStringLiteral("#%1:").arg(count);
        held.reserve(held.size() + 2 * count);
        for (qsizetype i = 0; i < count; ++i)
            held += i ? QStringLiteral(",x") : QStringLiteral("x");
        text = QStringLiteral("l=j") + marshalString(held);
    } else if (std::strcmp(shape, "lists") == 0) {
        for (int i = 0; text.size() < units; ++i)
            text += (i ? QStringLiteral(",") : QString())
                + QStringLiteral("list%1=j!233!3aone!2ctwo!2120words!2c").arg(i, 9, 10, QLatin1Char('0'));
    } else {
        text += QStringLiteral("s=h");
        while (text.size() < units)
            text += QStringLiteral("Caf!c3!a9!20!2c!3d");
    }
    return text;
}

// The high-water mark of this process image's resident set. getrusage's ru_maxrss
// would also do, except that Linux carries the parent's peak over exec into it, so a
// probe started from a large parent (the report script) would read the parent's.
long peakKiB()
{
    const long kib = processStatusKiB("VmHWM:");
    if (kib >= 0)
        return kib;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s baseline|zep-long|qmap-long|zep-string|qmap-string [entries]\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    if ((std::strcmp(mode, "read") == 0 && argc == 4) || (std::strcmp(mode, "write") == 0 && argc == 5)) {
        const char* shape = argv[2];
        const qsizetype units = qsizetype(std::atoi(argv[3])) << 20;
        const QString text = shapeText(shape, units);
        if (std::strcmp(mode, "write") == 0) {
            QFile file(QString::fromLocal8Bit(argv[4]));
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8() + '\n') < 0)
                return 1;
            return 0;
        }
        // The peak from here on, once what making the text left free has gone back to
        // the system.
        malloc_trim(0);
        const PeakGrowth growth;
        ZEPDictionary* dictionary = ZEPDictionary::unmarshal(text);
        // The kernel folds the resident set into the peak at its own pace: the peak
        // is at least what is resident now.
        const long held = growth.residentKiB();
        const long peak = std::max(growth.kib(), held);
        std::printf("read %s %ld %ld %ld\n", shape, long(text.size() * 2 / 1024), peak, held);
        dictionary->release();
        return 0;
    }
    const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (entries < 0)
        return 2;

    long held = 0;
    if (std::strcmp(mode, "baseline") == 0) {
        std::printf("%s %d %ld\n", mode, entries, peakKiB());
        return 0;
    }
    if (std::strcmp(mode, "zep-long") == 0 || std::strcmp(mode, "zep-string") == 0) {
        const bool strings = std::strcmp(mode, "zep-string") == 0;
        auto* dictionary = new ZEPDictionary;
        for (int i = 0; i < entries; ++i) {
            if (strings)
                dictionary->set(keyOf(i), textOf(i));
            else
                dictionary->set(keyOf(i), static_cast<qint32>(i));
        }
        const long peak = peakKiB();
        held = dictionary->keys().size();
        std::printf("%s %d %ld\n", mode, entries, peak);
        dictionary->release();
        return held == entries ? 0 : 1;
    } else if (std::strcmp(mode, "qmap-long") == 0 || std::strcmp(mode, "qmap-string") == 0) {
        const bool strings = std::strcmp(mode, "qmap-string") == 0;
        auto* map = new QMap<QString, QVariant>;
        for (int i = 0; i < entries; ++i) {
            if (strings)
                map->insert(keyOf(i), QVariant(textOf(i)));
            else
                map->insert(keyOf(i), QVariant(static_cast<qint32>(i)));
        }
        const long peak = peakKiB();
        held = map->size();
        std::printf("%s %d %ld\n", mode, entries, peak);
        delete map;
        return held == entries ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
}
