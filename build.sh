#!/usr/bin/env bash
# zepbase build entry point.
#
#   ./build.sh demo              install what is missing, build, run the example
#   ./build.sh test              install what is missing, build, run every test (ctest)
#   ./build.sh sanitize          the tests under address+undefined+leak, then thread sanitizer
#   ./build.sh bench             Release build of the benchmarks, print the ratio report
#   ./build.sh fuzz [SECONDS]    build the libFuzzer targets and run each for SECONDS (60)
#   ./build.sh qt6               the tests built against Qt 6
#   ./build.sh mingw             cross-compile the Windows port and run its test under wine
#   ./build.sh format [--fix]    check (or fix) the formatting of every C++ file
#
# Environment: BUILD_DIR (default build), JOBS (default: number of cores).
set -euo pipefail

cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# shellcheck source=scripts/packages.sh
source "$ROOT/scripts/packages.sh"

BASE_PACKAGES=(cmake make g++ pkg-config qtbase5-dev qttools5-dev-tools libgtest-dev)

configure_and_build() {
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -DZEPBASE_WERROR=ON "$@"
    cmake --build "$dir" -j "$JOBS"
}

run_ctest() {
    local dir=$1; shift
    (cd "$dir" && ctest --output-on-failure -j "$JOBS" "$@")
}

mode=${1:-test}
case "$mode" in
demo)
    need_packages "${BASE_PACKAGES[@]}"
    dir=${BUILD_DIR:-build}
    configure_and_build "$dir" -DZEPBASE_BUILD_TESTS=OFF
    cmake --build "$dir" --target run-demo
    ;;
test)
    need_packages "${BASE_PACKAGES[@]}"
    dir=${BUILD_DIR:-build}
    configure_and_build "$dir"
    run_ctest "$dir"
    ;;
*)
    if [ -x "$ROOT/scripts/build-$mode.sh" ]; then
        need_packages "${BASE_PACKAGES[@]}"
        shift
        exec "$ROOT/scripts/build-$mode.sh" "$@"
    fi
    echo "usage: $0 demo|test|sanitize|bench|fuzz [SECONDS]|qt6|mingw|format [--fix]" >&2
    exit 2
    ;;
esac
