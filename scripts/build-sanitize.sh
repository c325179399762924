#!/usr/bin/env bash
# The test suite under the sanitizers:
#   1. build-asan: address + undefined behaviour (any finding fails the run) with
#      LeakSanitizer on; the whole ctest suite.
#   2. build-tsan: ThreadSanitizer; the tests of the lock, the counters and the log
#      and the stress tests, which run several threads each.
#
#   scripts/build-sanitize.sh            (or ./build.sh sanitize)
#
# Environment: JOBS (default: number of cores), ASAN_BUILD_DIR (build-asan),
# TSAN_BUILD_DIR (build-tsan), SANITIZE_ONLY (address or thread: run one of the two).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
ONLY=${SANITIZE_ONLY:-}

# The thread-sanitizer selection: test names (ctest -R) and the executables that
# hold them, so the TSan build compiles only what it runs.
TSAN_TESTS='ZEPBase(Lock|UnlimitedLock|CopyLock|Abandoned|Counters|CounterReport|Log)|^Stress'
TSAN_TARGETS=(tst_base tst_counters tst_log)
for src in "$ROOT"/tests/stress/tst_*.cpp; do
    [ -e "$src" ] && TSAN_TARGETS+=("$(basename "$src" .cpp)")
done

if [ -z "$ONLY" ] || [ "$ONLY" = address ]; then
    dir=${ASAN_BUILD_DIR:-build-asan}
    echo "== address + undefined + leak sanitizer build in $dir"
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPBASE_WERROR=ON -DZEPBASE_SANITIZE=address
    # Test discovery runs the test programs at build time: they see the same options.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cmake --build "$dir" -j "$JOBS"
    (cd "$dir" && ctest --output-on-failure -j "$JOBS")
    unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
fi

if [ -z "$ONLY" ] || [ "$ONLY" = thread ]; then
    dir=${TSAN_BUILD_DIR:-build-tsan}
    echo "== thread sanitizer build in $dir"
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPBASE_WERROR=ON -DZEPBASE_SANITIZE=thread \
        -DZEPBASE_BUILD_EXAMPLES=OFF -DZEPBASE_BUILD_TOOLS=OFF
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/sanitizers/tsan.supp"
    cmake --build "$dir" -j "$JOBS" --target "${TSAN_TARGETS[@]}"
    (cd "$dir" && ctest --output-on-failure -j "$JOBS" -R "$TSAN_TESTS" --no-tests=error)
    unset TSAN_OPTIONS
fi
echo "== sanitizers: clean"
