#!/usr/bin/env bash
# The library, its tests and tools built against Debian's Qt 6 from the same tree
# (-DZEPBASE_QT_MAJOR=6), warnings as errors, then every test.
#
# Environment: QT6_BUILD_DIR (default build-qt6), JOBS (default: number of cores).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${QT6_BUILD_DIR:-build-qt6}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# qt6-base-dev for Core, qt6-l10n-tools for lrelease; Qt 6's CMake files expect the
# GL development files that qt6-base-dev depends on.
missing=()
for p in qt6-base-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== qt6: configure and build ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -DZEPBASE_QT_MAJOR=6 -DZEPBASE_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
echo "== qt6: tests"
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS")
