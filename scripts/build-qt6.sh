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
# shellcheck source=scripts/packages.sh
source "$ROOT/scripts/packages.sh"
need_packages qt6-base-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev

echo "== qt6: configure and build ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -DZEPBASE_QT_MAJOR=6 -DZEPBASE_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
echo "== qt6: tests"
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS")
