#!/usr/bin/env bash
# The whole test suite once more, built against Qt 6.
set -euo pipefail
cd "$(dirname "$0")/../.."
QT6_BUILD_DIR=build-ci-qt6 ./build.sh qt6
