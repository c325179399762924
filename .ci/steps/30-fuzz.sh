#!/usr/bin/env bash
# Short fuzz runs: every libFuzzer target for 30 seconds on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
./build.sh fuzz 30
