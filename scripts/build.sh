#!/usr/bin/env bash
# Configures and builds preset $1 (targets after it); the build log is shown
# only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
scripts/deps.sh
mkdir -p build
log="build/$preset.log"
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)" "$@"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
