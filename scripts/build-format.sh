#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says (Debian's
# clang-format). With --fix, formats the files in place instead.
#
#   scripts/build-format.sh [--fix]      (or ./build.sh format [--fix])
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)

# shellcheck source=scripts/packages.sh
source "$ROOT/scripts/packages.sh"
command -v clang-format >/dev/null 2>&1 || install_packages clang-format

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
echo "== format: ${#files[@]} files as .clang-format says"
