#!/usr/bin/env bash
# The exported surface of libzepbase.so, kept in abi/:
#   abi/zepbase.symbols  sorted, demangled names of the exported (defined, dynamic)
#                        symbols, without addresses or symbol types
#   abi/zepbase.abi      abidw baseline of the exported interfaces and their types
#
#   scripts/update-abi.sh               build the reference library, rewrite both files
#   scripts/update-abi.sh --check       build it, fail on any difference from both files
#   scripts/update-abi.sh --symbols LIB print the symbol list of LIB (the test uses this)
#
# The reference library is the abi preset of CMakePresets.json (Qt 5, g++, no
# sanitizer, RelWithDebInfo), made in build-abi. A deliberate change of the exported
# surface is recorded by running this script without arguments and committing abi/.
set -euo pipefail

NM=${NM:-nm}

list_symbols() {
    "$NM" -D --defined-only -C "$1" | sed -E 's/^[[:xdigit:]]+ +[[:alpha:]] +//' | LC_ALL=C sort -u
}

mode=update
case "${1:-}" in
--symbols)
    [ $# -eq 2 ] || { echo "usage: $0 --symbols LIB" >&2; exit 2; }
    list_symbols "$2"
    exit 0
    ;;
--check) mode=check ;;
"") ;;
*) echo "usage: $0 [--check | --symbols LIB]" >&2; exit 2 ;;
esac

# shellcheck source=scripts/common.sh
source "$(dirname "$0")/common.sh"
BUILD=$(preset_dir abi)

command -v abidw >/dev/null && command -v abidiff >/dev/null || install_packages abigail-tools

# The abi preset maps the source and build paths out of the debug information, so
# that the baseline does not depend on where the tree was checked out.
echo "== abi: building the reference library in $BUILD"
configure_preset abi >/dev/null
cmake --build "$BUILD" --target zepbase
LIB="$BUILD/src/libzepbase.so"

ABI_OPTIONS=(--no-show-locs --exported-interfaces-only --drop-private-types)
HEADERS=(--headers-dir "$ROOT/include/zepbase" --headers-dir "$BUILD/include/zepbase")

if [ "$mode" = update ]; then
    mkdir -p "$ROOT/abi"
    list_symbols "$LIB" >"$ROOT/abi/zepbase.symbols"
    abidw "${ABI_OPTIONS[@]}" "${HEADERS[@]}" --no-corpus-path --no-comp-dir-path --no-elf-needed \
        --type-id-style hash --out-file "$ROOT/abi/zepbase.abi" "$LIB"
    echo "== abi: wrote abi/zepbase.symbols ($(wc -l <"$ROOT/abi/zepbase.symbols") symbols) and abi/zepbase.abi"
    exit 0
fi

status=0
echo "== abi: exported symbols against abi/zepbase.symbols"
if ! diff -u --label abi/zepbase.symbols --label "$LIB" "$ROOT/abi/zepbase.symbols" <(list_symbols "$LIB"); then
    status=1
fi
echo "== abi: abidiff against abi/zepbase.abi"
set +e
abidiff "${ABI_OPTIONS[@]}" --hd2 "$ROOT/include/zepbase" --hd2 "$BUILD/include/zepbase" \
    "$ROOT/abi/zepbase.abi" "$LIB"
rc=$?
set -e
[ "$rc" -eq 0 ] || status=1
if [ "$status" -ne 0 ]; then
    echo "== abi: the exported surface changed (abidiff exit $rc). If the change is deliberate," \
         "run scripts/update-abi.sh and commit abi/." >&2
    exit 1
fi
echo "== abi: unchanged"
