#!/usr/bin/env bash
# Release build of the benchmarks and the ratio report (called by ./build.sh bench).
#
#   scripts/build-bench.sh [extra Google Benchmark flags]
#
# Environment: BENCH_DIR (default build-bench), JOBS, BENCH_REPETITIONS (5),
# BENCH_MIN_TIME (seconds per repetition, 0.05), BENCH_RUNS (whole runs, 3: each row is
# the median over the runs of its per-run medians), BENCH_MEMORY_RUNS (3).
# Writes $BENCH_DIR/bench-results-<run>.json (Google Benchmark, medians of the
# repetitions), $BENCH_DIR/bench-summary.json (ratios and memory) and
# $BENCH_DIR/bench-report.txt (what is printed).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
DIR=${BENCH_DIR:-build-bench}
REPETITIONS=${BENCH_REPETITIONS:-5}
MIN_TIME=${BENCH_MIN_TIME:-0.05}
MEMORY_RUNS=${BENCH_MEMORY_RUNS:-3}
RUNS=${BENCH_RUNS:-3}

# shellcheck source=scripts/packages.sh
source "$ROOT/scripts/packages.sh"
need_packages libbenchmark-dev libboost-dev python3

# Release at -O2 (CMake's Release default is -O3): the level the figures are quoted for.
cmake -S "$ROOT" -B "$DIR" -DZEPBASE_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DZEPBASE_BUILD_BENCHMARKS=ON -DZEPBASE_BUILD_TESTS=OFF \
    -DZEPBASE_BUILD_EXAMPLES=OFF -DZEPBASE_BUILD_TOOLS=OFF
cmake --build "$DIR" -j "$JOBS" --target zepbase_bench zepbase_bench_memory

BENCH="$DIR/bench/zepbase_bench"
RESULTS=()
for run in $(seq 1 "$RUNS"); do
    if [ "$RUNS" -eq 1 ]; then
        out="$DIR/bench-results.json"
        console="$DIR/bench-console.txt"
    else
        out="$DIR/bench-results-$run.json"
        console="$DIR/bench-console-$run.txt"
    fi
    echo "== run $run of $RUNS of $BENCH: $REPETITIONS repetitions, interleaved, min time ${MIN_TIME}s"
    "$BENCH" \
        --benchmark_repetitions="$REPETITIONS" \
        --benchmark_min_time="$MIN_TIME" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$out" --benchmark_out_format=json \
        "$@" > "$console"
    RESULTS+=("$out")
done
echo "== results: ${RESULTS[*]}"

python3 "$ROOT/bench/report.py" --results "${RESULTS[@]}" \
    --memory-probe "$DIR/bench/zepbase_bench_memory" --memory-runs "$MEMORY_RUNS" \
    --summary-out "$DIR/bench-summary.json" | tee "$DIR/bench-report.txt"
echo "== report: $DIR/bench-report.txt, summary: $DIR/bench-summary.json"
