#!/usr/bin/env bash
# zepbase build entry point, for people and for CI (.ci/run) alike.
#
#   ./build.sh demo              install what is missing, build, run the example
#   ./build.sh test [PRESET]     install what is missing, build, run every test (ctest);
#                                PRESET is a configure preset of CMakePresets.json (default)
#   ./build.sh qt6               the tests built against Qt 6 (test with the qt6 preset)
#   ./build.sh sanitize [address|thread]
#                                the tests under address+undefined+leak, then thread sanitizer
#   ./build.sh install-check     the Qt 5 and the Qt 6 build installed into one prefix; a CMake
#                                and a pkg-config client of each and the examples against it
#   ./build.sh bench [qt6]       Release build of the benchmarks, print the ratio report
#                                (against Qt 6 with qt6)
#   ./build.sh fuzz [SECONDS]    build the libFuzzer targets and run each for SECONDS (60)
#   ./build.sh mingw             cross-compile the Windows port and run its test under wine
#   ./build.sh format [--fix]    check (or fix) the formatting of every C++ file
#
# Every build is a configure preset, made in build-<preset>. Environment: JOBS (default:
# the number of cores); the bench mode reads the BENCH_* variables described there.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "$0")/scripts/common.sh"
cd "$ROOT"

# lrelease comes from Qt's LinguistTools package (qttools5-dev), as Qt's own
# translation functions find it; qtdeclarative5-dev is Qt Qml, for zepbase-qml.
BASE_PACKAGES=(cmake make g++ pkg-config qtbase5-dev qttools5-dev qttools5-dev-tools qtdeclarative5-dev libgtest-dev)
# qt6-tools-dev for LinguistTools, qt6-l10n-tools for lrelease itself, qt6-declarative-dev
# for zepbase-qml and the two QML modules that Qt 6's "import QtQml" loads, for its tests
# and the example; Qt 6's CMake files expect the GL development files that qt6-base-dev
# depends on.
QT6_PACKAGES=(qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-declarative-dev
              qml6-module-qtqml-models qml6-module-qtqml-workerscript libgl-dev)

# configure_and_build PRESET [cmake --build arguments]: through the build preset of
# the same name where CMakePresets.json has one (it brings the configure preset's
# environment, the sanitizers' options among them), otherwise in the preset's folder.
configure_and_build() {
    local preset=$1
    shift
    configure_preset "$preset"
    if has_preset build "$preset"; then
        cmake --build --preset "$preset" "$@"
    else
        cmake --build "$(preset_dir "$preset")" "$@"
    fi
}

# run_ctest PRESET [ctest arguments]: through the test preset of the same name where
# there is one, as configure_and_build builds.
run_ctest() {
    local preset=$1
    shift
    if has_preset test "$preset"; then
        ctest --preset "$preset" "$@"
    else
        ctest --test-dir "$(preset_dir "$preset")" --output-on-failure "$@"
    fi
}

mode_test() {
    local preset=${1:-default}
    configure_and_build "$preset"
    run_ctest "$preset"
}

mode_demo() {
    configure_and_build default --target run-demo
}

# The test suite under the sanitizers: address + undefined behaviour (any finding fails
# the run) with LeakSanitizer, the whole suite; then ThreadSanitizer on the tests that
# use several threads (the tsan test preset selects them: the lock, the counters, the
# log, the stress tests, deep copies and the settings' watcher). The sanitizers' options
# are the asan and tsan presets' environment. $1 (address or thread) runs one of the two.
mode_sanitize() {
    local only=${1:-}
    if [ -z "$only" ] || [ "$only" = address ]; then
        echo "== address + undefined + leak sanitizer build in $(preset_dir asan)"
        mode_test asan
    fi
    if [ -z "$only" ] || [ "$only" = thread ]; then
        # The executables that hold the selected tests, so that the build compiles only
        # what it runs.
        local targets=(tst_base tst_counters tst_log tst_dictionarycopy tst_settings tst_settings_processes) src
        for src in "$ROOT"/tests/stress/tst_*.cpp; do
            targets+=("$(basename "$src" .cpp)")
        done
        echo "== thread sanitizer build in $(preset_dir tsan)"
        configure_and_build tsan --target "${targets[@]}"
        run_ctest tsan --no-tests=error
    fi
    echo "== sanitizers: clean"
}

# Both Qt builds (the default and the qt6 preset, built by the test and qt6 modes or
# here) installed into one fresh prefix, and every step of tests/install run on the
# pair. Unlike the per-build ctest of the same steps, nothing may be skipped.
mode_install_check() {
    configure_and_build default
    configure_and_build qt6
    local scratch step
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/zepbase-install-check.XXXXXX")
    for step in setup cmake_package pkg_config example lupdate; do
        echo "== install check: $step"
        if ! cmake -DSTEP="$step" "-DBUILDS=$(preset_dir default);$(preset_dir qt6)" -DROOT="$scratch" -DSTRICT=ON \
            -P "$ROOT/tests/install/InstallCheck.cmake"; then
            echo "== install check: $step FAILED; the prefix and the clients are in $scratch" >&2
            return 1
        fi
    done
    rm -rf "$scratch"
    echo "== install check: both builds side by side in one prefix"
}

# Release build of the benchmarks and the ratio report.
#   ./build.sh bench [qt6] [extra Google Benchmark flags]
# qt6 builds and runs them against Qt 6 (the bench-qt6 preset, build-bench-qt6/).
# Environment: BENCH_REPETITIONS (5), BENCH_MIN_TIME (seconds per repetition, 0.05),
# BENCH_RUNS (whole runs, 3: each row is the median over the runs of its per-run
# medians), BENCH_MEMORY_RUNS (3). Writes build-bench/bench-results-<run>.json (Google
# Benchmark, medians of the repetitions), build-bench/bench-summary.json (ratios and
# memory) and build-bench/bench-report.txt (what is printed).
mode_bench() {
    local repetitions=${BENCH_REPETITIONS:-5} min_time=${BENCH_MIN_TIME:-0.05}
    local memory_runs=${BENCH_MEMORY_RUNS:-3} runs=${BENCH_RUNS:-3}
    local preset=bench dir run out console results=()
    if [ "${1:-}" = qt6 ]; then
        preset=bench-qt6
        shift
        need_packages "${QT6_PACKAGES[@]}"
    fi
    dir=$(preset_dir "$preset")
    need_packages libbenchmark-dev libboost-dev python3
    configure_and_build "$preset" --target zepbase_bench zepbase_bench_memory zepbase_bench_probe zepdump
    for run in $(seq 1 "$runs"); do
        if [ "$runs" -eq 1 ]; then
            out="$dir/bench-results.json"
            console="$dir/bench-console.txt"
        else
            out="$dir/bench-results-$run.json"
            console="$dir/bench-console-$run.txt"
        fi
        echo "== run $run of $runs of $dir/bench/zepbase_bench: $repetitions repetitions, interleaved, min time ${min_time}s"
        "$dir/bench/zepbase_bench" \
            --benchmark_repetitions="$repetitions" \
            --benchmark_min_time="$min_time" \
            --benchmark_enable_random_interleaving=true \
            --benchmark_report_aggregates_only=true \
            --benchmark_out="$out" --benchmark_out_format=json \
            "$@" >"$console"
        results+=("$out")
    done
    echo "== results: ${results[*]}"
    python3 "$ROOT/bench/report.py" --results "${results[@]}" \
        --memory-probe "$dir/bench/zepbase_bench_memory" --memory-runs "$memory_runs" \
        --zepdump "$dir/tools/zepdump/zepdump$([ "$preset" = bench-qt6 ] && echo -qt6)" \
        --summary-out "$dir/bench-summary.json" | tee "$dir/bench-report.txt"
    echo "== report: $dir/bench-report.txt, summary: $dir/bench-summary.json"
}

# Builds the libFuzzer targets of fuzz/ with clang and runs each one for $1 seconds
# (60) on a fresh working copy of its seed corpus. Prints the executions of every
# target; fails when a target finds a crash, a leak, undefined behaviour or a broken
# property (the input is kept in build-fuzz/findings).
mode_fuzz() {
    local seconds=${1:-60} dir work findings target log rc runs status=0 summary=()
    dir=$(preset_dir fuzz)
    # clang and its libFuzzer runtime (Debian ships the runtime in libclang-rt-<major>-dev).
    command -v clang++ >/dev/null 2>&1 || install_packages clang
    local resource
    resource=$(clang++ -print-resource-dir 2>/dev/null)/lib/linux
    if ! ls "$resource"/libclang_rt.fuzzer*.a >/dev/null 2>&1; then
        install_packages "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
    fi
    configure_and_build fuzz

    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    work="$ROOT/fuzz/corpus-work"
    findings="$dir/findings"
    mkdir -p "$findings"
    while read -r target; do
        [ -n "$target" ] || continue
        rm -rf "${work:?}/$target"
        mkdir -p "$work/$target"
        cp -r "$ROOT/fuzz/corpus/$target/." "$work/$target/"
        log="$dir/$target.log"
        echo "== fuzz $target for ${seconds}s"
        rc=0
        "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
            -print_final_stats=1 -dict="$ROOT/fuzz/zepbase.dict" -artifact_prefix="$findings/$target-" \
            "$work/$target" >"$log" 2>&1 || rc=$?
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        if [ "$rc" -ne 0 ]; then
            status=1
            echo "!! $target failed (exit $rc); last lines of $log:"
            tail -n 40 "$log"
            summary+=("$(printf '%-28s FAILED after %s executions' "$target" "${runs:-?}")")
        else
            summary+=("$(printf '%-28s %12s executions' "$target" "${runs:-?}")")
        fi
    done <"$dir/fuzz/targets.txt"
    echo "== fuzz summary (${seconds}s per target)"
    printf '%s\n' "${summary[@]}"
    if [ "$status" -eq 0 ]; then
        echo "== fuzz: no findings"
    else
        echo "== fuzz: findings in $findings"
    fi
    return "$status"
}

# Cross-compiles the Windows form of the platform port with its contract test, using
# Debian's mingw-w64, and runs the test under wine (headless, in a throw-away prefix).
# A compile error or a failing test fails; when wine cannot be installed or cannot
# start on this machine, the mode says so and passes on the compile alone.
# Environment: WINE_TIMEOUT seconds (600).
mode_mingw() {
    local wine_timeout=${WINE_TIMEOUT:-600} exe
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || install_packages g++-mingw-w64-x86-64
    echo "== mingw: configure and build ($(preset_dir mingw))"
    configure_and_build mingw
    exe="$(preset_dir mingw)/tests/port/cross/port_contract.exe"
    echo "== mingw: built $exe"
    # In a subshell: the wine prefix and its clean-up trap end with it.
    (run_under_wine "$exe" "$wine_timeout")
}

wine_unavailable() {
    echo "== mingw: WINE NOT RUN: $1"
    echo "== mingw: the Windows port compiled; its test was not run on this machine"
    exit 0
}

run_under_wine() {
    local exe=$1 wine_timeout=$2 wine wineserver out rc ran
    if ! package_installed wine64 || ! package_installed wine; then
        install_packages wine64 wine || wine_unavailable "wine64 could not be installed"
    fi
    wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    [ -x "$wine" ] || wine_unavailable "no wine command found"

    WINEPREFIX=$(mktemp -d)
    export WINEPREFIX WINESERVER_BIN=$wineserver
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="" WAYLAND_DISPLAY=""
    # shellcheck disable=SC2317  # called by the trap
    cleanup_wine() {
        if [ -x "$WINESERVER_BIN" ]; then
            "$WINESERVER_BIN" -k >/dev/null 2>&1 || true
        fi
        rm -rf "$WINEPREFIX"
    }
    trap cleanup_wine EXIT

    echo "== mingw: starting wine (prefix $WINEPREFIX)"
    if ! timeout "$wine_timeout" "$wine" wineboot --init >"$WINEPREFIX.boot.log" 2>&1; then
        tail -n 20 "$WINEPREFIX.boot.log" || true
        rm -f "$WINEPREFIX.boot.log"
        wine_unavailable "wine could not start here (wineboot failed)"
    fi
    rm -f "$WINEPREFIX.boot.log"
    if [ -x "$wineserver" ]; then
        "$wineserver" -w || true
    fi

    echo "== mingw: running the port contract test under wine"
    out=$(mktemp)
    rc=0
    timeout "$wine_timeout" "$wine" "$exe" >"$out" 2>&1 || rc=$?
    grep -v -e 'rundll32.exe' -e 'has been updated' "$out" || true
    ran=0
    grep -q -e '^\[ ok \]' -e '^\[FAIL\]' -e 'FAILED' "$out" && ran=1
    rm -f "$out"
    if [ "$rc" -eq 0 ]; then
        echo "== mingw: port contract passed under wine"
        exit 0
    fi
    if [ "$ran" -eq 0 ]; then
        wine_unavailable "wine did not run the program (exit $rc)"
    fi
    echo "== mingw: port contract FAILED under wine (exit $rc)" >&2
    exit 1
}

# Fails when a C++ file of the tree is not formatted as .clang-format says (Debian's
# clang-format); with --fix, formats the files in place instead.
mode_format() {
    command -v clang-format >/dev/null 2>&1 || install_packages clang-format
    local files
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
    if [ "${1:-}" = "--fix" ]; then
        clang-format -i "${files[@]}"
        return 0
    fi
    clang-format --dry-run -Werror "${files[@]}"
    echo "== format: ${#files[@]} files as .clang-format says"
}

usage() {
    echo "usage: $0 demo | test [PRESET] | qt6 | sanitize [address|thread] | install-check | bench [qt6] [FLAGS]" \
         "| fuzz [SECONDS] | mingw | format [--fix]" >&2
    exit 2
}

mode=${1:-test}
[ $# -eq 0 ] || shift
case "$mode" in
demo | test | sanitize | bench | fuzz | mingw)
    need_packages "${BASE_PACKAGES[@]}"
    "mode_$mode" "$@"
    ;;
qt6)
    need_packages "${BASE_PACKAGES[@]}" "${QT6_PACKAGES[@]}"
    mode_test qt6
    ;;
install-check)
    need_packages "${BASE_PACKAGES[@]}" "${QT6_PACKAGES[@]}"
    mode_install_check
    ;;
format)
    mode_format "$@"
    ;;
*)
    usage
    ;;
esac
