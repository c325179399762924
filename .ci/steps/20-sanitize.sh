#!/usr/bin/env bash
# The test suite under address+undefined+leak sanitizers, then the threaded tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
./build.sh sanitize
