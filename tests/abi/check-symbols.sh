#!/usr/bin/env bash
# check-symbols.sh LIB BASELINE: fails, showing the difference, when the exported
# symbols of LIB are not exactly those listed in BASELINE.
set -euo pipefail
lib=$1
baseline=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$baseline" ]; then
    echo "no symbol baseline at $baseline: run scripts/update-abi.sh" >&2
    exit 1
fi
actual=$("$here/../../scripts/update-abi.sh" --symbols "$lib")
if ! diff -u --label "$baseline" --label "exported by $lib" "$baseline" - <<<"$actual"; then
    echo "The exported symbols differ from the baseline ('-' disappeared, '+' appeared)." >&2
    echo "An unintended export: give it hidden visibility. A deliberate change: run" \
         "scripts/update-abi.sh and commit abi/." >&2
    exit 1
fi
echo "exported symbols match $baseline ($(wc -l <"$baseline") symbols)"
