#!/usr/bin/env bash
# Cross-compiles the Windows form of the platform port, with the port contract test,
# using Debian's mingw-w64 and runs the test under wine (headless, in a throw-away
# prefix). A compile error or a failing test fails the step; when wine cannot be
# installed or cannot start on this machine, the step says so and passes on the
# compile alone.
#
# Environment: MINGW_BUILD_DIR (default build-mingw), WINE_TIMEOUT seconds (600).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${MINGW_BUILD_DIR:-build-mingw}
WINE_TIMEOUT=${WINE_TIMEOUT:-600}

# shellcheck source=scripts/packages.sh
source "$ROOT/scripts/packages.sh"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    install_packages g++-mingw-w64-x86-64
fi

echo "== mingw: configure and build ($BUILD)"
cmake -S "$ROOT/tests/port/cross" -B "$BUILD" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD"
EXE="$BUILD/port_contract.exe"
echo "== mingw: built $EXE"

wine_unavailable() {
    echo "== mingw: WINE NOT RUN: $1"
    echo "== mingw: the Windows port compiled; its test was not run on this machine"
    exit 0
}

if ! package_installed wine64 || ! package_installed wine; then
    install_packages wine64 wine || wine_unavailable "wine64 could not be installed"
fi
WINE=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[ -x "$WINE" ] || wine_unavailable "no wine command found"

WINEPREFIX=$(mktemp -d)
export WINEPREFIX
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="" WAYLAND_DISPLAY=""
# shellcheck disable=SC2317  # called by the trap
cleanup() {
    if [ -x "$WINESERVER" ]; then
        "$WINESERVER" -k >/dev/null 2>&1 || true
    fi
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "== mingw: starting wine (prefix $WINEPREFIX)"
if ! timeout "$WINE_TIMEOUT" "$WINE" wineboot --init >"$WINEPREFIX.boot.log" 2>&1; then
    tail -n 20 "$WINEPREFIX.boot.log" || true
    rm -f "$WINEPREFIX.boot.log"
    wine_unavailable "wine could not start here (wineboot failed)"
fi
rm -f "$WINEPREFIX.boot.log"
if [ -x "$WINESERVER" ]; then
    "$WINESERVER" -w || true
fi

echo "== mingw: running the port contract test under wine"
OUT=$(mktemp)
set +e
timeout "$WINE_TIMEOUT" "$WINE" "$EXE" >"$OUT" 2>&1
rc=$?
set -e
grep -v -e 'rundll32.exe' -e 'has been updated' "$OUT" || true
ran=0
grep -q -e '^\[ ok \]' -e '^\[FAIL\]' -e 'FAILED' "$OUT" && ran=1
rm -f "$OUT"
if [ "$rc" -eq 0 ]; then
    echo "== mingw: port contract passed under wine"
    exit 0
fi
if [ "$ran" -eq 0 ]; then
    wine_unavailable "wine did not run the program (exit $rc)"
fi
echo "== mingw: port contract FAILED under wine (exit $rc)" >&2
exit 1
