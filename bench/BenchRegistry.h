#ifndef ZEPBASE_BENCH_BENCHREGISTRY_H
#define ZEPBASE_BENCH_BENCHREGISTRY_H

// Row naming shared with report.py: "<group>/<row>/<shape>/<size>", where <row> is
// either a library function or "anchor:<what it stands for>". Library rows and
// their anchors differ only in <row>, so the report pairs them by the rest.

#include <benchmark/benchmark.h>

#include <QtCore/QString>

#include <string>

namespace bench {

void registerStringBenchmarks();
void registerDictionaryBenchmarks();
void registerMarshallingBenchmarks();
void registerFileBenchmarks();
void registerConversionBenchmarks();
void registerInterpolationBenchmarks();
void registerLocalizationBenchmarks();
void registerSettingsBenchmarks();

// "1KiB", "64KiB", "1MiB", or the plain number.
std::string sizeLabel(int bytes);

// Reports a library result that is not what the benchmark expects, so that a
// fault never passes for a fast row.
void failRow(benchmark::State& state, const char* what);

} // namespace bench

#endif // ZEPBASE_BENCH_BENCHREGISTRY_H
