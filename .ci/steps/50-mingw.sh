#!/usr/bin/env bash
# The Windows form of the platform port: cross-compiled with mingw-w64, its contract
# test run under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
MINGW_BUILD_DIR=build-ci-mingw ./build.sh mingw
