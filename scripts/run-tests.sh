#!/usr/bin/env bash
# Builds the test executable and runs it; arguments pass to it.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-default}
scripts/build.sh "$preset" --target vorn_elf_tests
exec "build/$preset/bin/vorn_elf_tests" "$@"
