#!/usr/bin/env bash
# The exported surface: symbol list and abidiff of the reference build against the
# baselines in abi/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ABI_BUILD_DIR=build-ci-abi scripts/update-abi.sh --check
