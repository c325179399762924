// The stable measures of the readers and writers, for figures a shared machine does
// not blur:
//
//   zepbase_bench_probe count <row> plain|reporting <calls>
//       run under `valgrind --tool=callgrind --collect-atstart=no`: only the calls are
//       counted (bench/probe.py divides by <calls> and prints the table); a writing
//       row has one form
//   zepbase_bench_probe faults <row> <calls>
//       prints "<row> <faults of the first call> <faults per call>", minor page
//       faults, the second over <calls> calls after three, once the allocator has
//       settled on its thresholds for blocks of that size
//
// Reading rows (count): dictionary (settings 1000+10x10), nested100, nested999,
// values (the six value texts of the worked example), list (1,000 short items),
// identifiers, prose, cjk (4 KiB of UTF-8 each). Writing rows (faults), 1 MiB of
// UTF-8 or about that much text: marshalString/<kind>, toUtf8/<kind>,
// marshalStringList, marshal (of the settings 10000+100x10; marshal-large, of
// 100000+1000x10). Conversion rows (count), of the settings 10000+100x10 as JSON, each
// with the destruction of what it makes: fromJsonObject, and its anchor toVariantMap.

#include "BenchInputs.h"
#include "NestedText.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPStrings.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <valgrind/callgrind.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using Call = std::function<void()>;

bool is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

bench::TextKind kindOf(const char* name)
{
    return is(name, "prose") ? bench::TextKind::Prose
        : is(name, "cjk")    ? bench::TextKind::Cjk
                             : bench::TextKind::Identifiers;
}

bool isTextKind(const char* name)
{
    return is(name, "identifiers") || is(name, "prose") || is(name, "cjk");
}

// The call of a reading row in its plain or reporting form; an empty call for a row
// that is none. The inputs live as long as the process.
Call readingCall(const char* row, bool reporting)
{
    static ZEPParseError error;
    static QString text;
    static QStringList texts;
    ZEPParseError* const report = reporting ? &error : nullptr;
    const auto dictionary = [report] {
        ZEPDictionary* read = report ? ZEPDictionary::unmarshal(text, report) : ZEPDictionary::unmarshal(text);
        read->release();
    };
    if (is(row, "dictionary")) {
        text = bench::settingsForms({1000, 10}).text;
        return dictionary;
    }
    if (is(row, "nested100") || is(row, "nested999")) {
        text = nestedDictionaryText(is(row, "nested100") ? 100 : 999);
        return dictionary;
    }
    if (is(row, "values")) {
        texts = QStringList{QStringLiteral("ix!3dd1"), QStringLiteral("hCaf!c3!a9"),
                            QStringLiteral("ctrue"),   QStringLiteral("e0!2e5"),
                            QStringLiteral("d3"),      QStringLiteral("j!232!3aa!2cb!2120c")};
        return [report] {
            for (const QString& value : texts)
                report ? ZEPValue::unmarshal(value, report) : ZEPValue::unmarshal(value);
        };
    }
    if (is(row, "list")) {
        text = marshalStringList(bench::makeShortItems(1000, 17));
        return [report] { report ? unmarshalStringList(text, report) : unmarshalStringList(text); };
    }
    if (isTextKind(row)) {
        text = bench::referenceEncode(bench::makeText(kindOf(row), 4 << 10));
        return [report] { report ? unmarshalString(text, report) : unmarshalString(text); };
    }
    return Call();
}

Call writingCall(const char* row)
{
    static QString text;
    static QStringList items;
    static ZEPDictionary* dictionary = nullptr;
    const char* const slash = std::strchr(row, '/');
    const char* const kind = slash ? slash + 1 : "";
    if (std::strncmp(row, "marshalString/", 14) == 0 && isTextKind(kind)) {
        text = bench::makeText(kindOf(kind), 1 << 20);
        return [] { marshalString(text); };
    }
    if (std::strncmp(row, "toUtf8/", 7) == 0 && isTextKind(kind)) {
        text = bench::makeText(kindOf(kind), 1 << 20);
        return [] { static_cast<void>(text.toUtf8()); };
    }
    if (is(row, "marshalStringList")) {
        items = bench::makeShortItems(100000, 17);
        return [] { marshalStringList(items); };
    }
    if (is(row, "fromJsonObject") || is(row, "toVariantMap")) {
        static QJsonObject object;
        object = bench::settingsForms({10000, 100}).json.object();
        if (is(row, "toVariantMap"))
            return [] { static_cast<void>(object.toVariantMap()); };
        return [] { ZEPDictionary::fromJsonObject(object); };
    }
    if (is(row, "marshal") || is(row, "marshal-large")) {
        dictionary = is(row, "marshal") ? bench::makeSettingsDictionary(10000, 100)
                                        : bench::makeSettingsDictionary(100000, 1000);
        return [] { dictionary->marshal(); };
    }
    return Call();
}

long minorFaults()
{
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s count <row> plain|reporting <calls> | faults <row> <calls>\n", self);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && is(argv[1], "count")) {
        Call call = readingCall(argv[2], is(argv[3], "reporting"));
        if (!call)
            call = writingCall(argv[2]);
        const int calls = std::atoi(argv[4]);
        if (!call || calls < 1)
            return usage(argv[0]);
        call();
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < calls; ++i)
            call();
        CALLGRIND_TOGGLE_COLLECT;
        return 0;
    }
    if (argc == 4 && is(argv[1], "faults")) {
        const Call call = writingCall(argv[2]);
        const int calls = std::atoi(argv[3]);
        if (!call || calls < 1)
            return usage(argv[0]);
        const long start = minorFaults();
        call();
        const long first = minorFaults() - start;
        for (int i = 0; i < 2; ++i)
            call();
        const long before = minorFaults();
        for (int i = 0; i < calls; ++i)
            call();
        std::printf("%s %ld %.1f\n", argv[2], first, double(minorFaults() - before) / calls);
        return 0;
    }
    return usage(argv[0]);
}
