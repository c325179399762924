// Benchmark driver: registers every row in a fixed order and records the facts the
// report needs beside the timings (the value size, the allocation probe).

#include "AllocationCounter.h"
#include "BenchRegistry.h"

#include <zepbase/ZEPTranslatorCache.h>
#include <zepbase/ZEPValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <cstdint>
#include <string>

namespace bench {

namespace {

// The layout a value is declared with: a virtual destructor, the kind and an
// eight-byte payload. sizeof(ZEPValue) must not grow beyond it.
struct DeclaredValueLayout
{
    virtual ~DeclaredValueLayout() = default;
    eValueType type;
    union {
        void* pointer;
        std::uint64_t raw;
    } payload;
};

} // namespace

std::string sizeLabel(int bytes)
{
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return std::to_string(bytes >> 20) + "MiB";
    if (bytes >= (1 << 10) && bytes % (1 << 10) == 0)
        return std::to_string(bytes >> 10) + "KiB";
    return std::to_string(bytes);
}

void failRow(benchmark::State& state, const char* what)
{
    state.SkipWithError(what);
}

} // namespace bench

int main(int argc, char** argv)
{
#ifdef ZEPBASE_BENCH_DATA_DIR
    if (qEnvironmentVariableIsEmpty("ORVOUTIL_DATA_DIR"))
        qputenv("ORVOUTIL_DATA_DIR", QByteArray(ZEPBASE_BENCH_DATA_DIR));
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    benchmark::AddCustomContext("sizeof_ZEPValue", std::to_string(sizeof(ZEPValue)));
    benchmark::AddCustomContext("sizeof_declared_layout", std::to_string(sizeof(bench::DeclaredValueLayout)));
    benchmark::AddCustomContext("allocation_counting", bench::allocationCountingAvailable() ? "on" : "off");
    benchmark::AddCustomContext("qt_version", qVersion());

    bench::registerStringBenchmarks();
    bench::registerDictionaryBenchmarks();
    bench::registerMarshallingBenchmarks();
    bench::registerFileBenchmarks();
    bench::registerConversionBenchmarks();
    bench::registerInterpolationBenchmarks();
    bench::registerLocalizationBenchmarks();
    bench::registerSettingsBenchmarks();

    ZEPTranslatorCache::retain();
    benchmark::RunSpecifiedBenchmarks();
    ZEPTranslatorCache::release();
    benchmark::Shutdown();
    return 0;
}
