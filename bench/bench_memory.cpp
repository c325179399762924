// Peak resident memory of one container of 100,000 single-step entries, measured in
// a process of its own so that nothing else is in the figure:
//
//   zepbase_bench_memory <mode> [entries]
//
// modes: baseline (the same process building nothing), zep-long, qmap-long,
// zep-string, qmap-string. Prints "<mode> <entries> <peak RSS in KiB>". The report
// takes the growth over the baseline: both containers pay the same start-up.

#include <zepbase/ZEPDictionary.h>

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <sys/resource.h>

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

// The high-water mark of this process image's resident set. getrusage's ru_maxrss
// would also do, except that Linux carries the parent's peak over exec into it, so a
// probe started from a large parent (the report script) would read the parent's.
long peakKiB()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kib = -1;
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                kib = std::strtol(line + 6, nullptr, 10);
                break;
            }
        }
        std::fclose(status);
        if (kib >= 0)
            return kib;
    }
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
