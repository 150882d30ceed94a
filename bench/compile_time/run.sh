#!/usr/bin/env bash
# The compile-time benchmark against the built headers of a preset's build
# (PRESET, default ci); arguments pass to compile_time.py, for example
# --counts 10 --runs 1.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/${PRESET:-ci}
if [ ! -f "$build/test-runner/include/vorn_test/export.hpp" ]; then
  echo "error: $build has no vorn_test export header; build the preset first" >&2
  exit 1
fi
exec python3 bench/compile_time/compile_time.py -I test-runner/include \
  -I "$build/test-runner/include" "$@"
