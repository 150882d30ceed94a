#!/usr/bin/env bash
# Builds a peer framework's example suites unchanged twice, on the peer and
# on the runner's compat target, runs both and compares them per test: the
# same tests, each passing or failing alike, in thread and process mode.
# Usage: scripts/compat-check.sh FRAMEWORK (gtest). The framework's part is
# scripts/compat/FRAMEWORK.sh, defining compat_examples and compat_peer_results.
set -euo pipefail
cd "$(dirname "$0")/.."
framework=${1:?usage: scripts/compat-check.sh FRAMEWORK}
part=scripts/compat/$framework.sh
if [[ ! -f $part ]]; then
  echo "error: no compat check of the framework \`$framework\`" >&2
  exit 2
fi
# shellcheck source=/dev/null
source "$part"
build=build/compat-$framework
cmake -S examples/compat -B "$build" -DVORN_COMPAT_FRAMEWORK="$framework" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
status=0
for example in $(compat_examples); do
  cmake --build "$build" -j"${JOBS:-3}" --target "${example}_peer" "${example}_vorn" >/dev/null
  for mode in thread process; do
    compat_peer_results "$build/${example}_peer" >"$build/$example.peer"
    python3 scripts/compat/vorn_results.py "$build/${example}_vorn" "$mode" >"$build/$example.$mode"
    if ! python3 scripts/compat/compare.py "$example ($mode mode)" "$build/$example.peer" \
      "$build/$example.$mode"; then
      status=1
    fi
  done
done
exit $status
