#!/usr/bin/env bash
# Builds everything and runs the whole suite with CTest; arguments pass to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)" "$@"
