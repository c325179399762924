#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs each one for
# SECONDS (default 60) on a fresh working copy of its seed corpus. Prints the
# executions of every target; exits non-zero when a target finds a crash, a leak,
# undefined behaviour or a broken property (the input is kept in build-fuzz/findings).
#
#   scripts/build-fuzz.sh [SECONDS]      (or ./build.sh fuzz [SECONDS])
#
# Environment: JOBS (build parallelism), FUZZ_BUILD_DIR (default build-fuzz).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_PER_TARGET=${1:-60}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
DIR=${FUZZ_BUILD_DIR:-build-fuzz}

# shellcheck source=scripts/packages.sh
source "$ROOT/scripts/packages.sh"

# clang and its libFuzzer runtime (Debian ships the runtime in libclang-rt-<major>-dev).
command -v clang++ >/dev/null 2>&1 || install_packages clang
fuzzer_runtime() {
    local dir
    dir=$(clang++ -print-resource-dir 2>/dev/null)/lib/linux
    ls "$dir"/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || ls "$dir"/libclang_rt.fuzzer*.a >/dev/null 2>&1
}
if ! fuzzer_runtime; then
    major=$(clang++ -dumpversion | cut -d. -f1)
    install_packages "libclang-rt-${major}-dev"
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPBASE_WERROR=ON \
    -DZEPBASE_BUILD_FUZZERS=ON -DZEPBASE_BUILD_TESTS=OFF -DZEPBASE_BUILD_EXAMPLES=OFF -DZEPBASE_BUILD_TOOLS=OFF
cmake --build "$DIR" -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

WORK="$ROOT/fuzz/corpus-work"
FINDINGS="$DIR/findings"
mkdir -p "$FINDINGS"
status=0
summary=()
while read -r target; do
    [ -n "$target" ] || continue
    rm -rf "${WORK:?}/$target"
    mkdir -p "$WORK/$target"
    cp -r "$ROOT/fuzz/corpus/$target/." "$WORK/$target/"
    log="$DIR/$target.log"
    echo "== fuzz $target for ${SECONDS_PER_TARGET}s"
    rc=0
    "$DIR/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -dict="$ROOT/fuzz/zepbase.dict" -artifact_prefix="$FINDINGS/$target-" \
        "$WORK/$target" >"$log" 2>&1 || rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "$rc" -ne 0 ]; then
        status=1
        echo "!! $target failed (exit $rc); last lines of $log:"
        tail -n 40 "$log"
        summary+=("$(printf '%-28s FAILED after %s executions' "$target" "${runs:-?}")")
    else
        summary+=("$(printf '%-28s %12s executions' "$target" "${runs:-?}")")
    fi
done <"$DIR/fuzz/targets.txt"

echo "== fuzz summary (${SECONDS_PER_TARGET}s per target)"
printf '%s\n' "${summary[@]}"
[ "$status" -eq 0 ] && echo "== fuzz: no findings" || echo "== fuzz: findings in $FINDINGS"
exit "$status"
