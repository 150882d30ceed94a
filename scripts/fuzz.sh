#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 and runs each for FUZZ_SECONDS
# (default 50) from the committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ=1 scripts/deps.sh
scripts/build.sh fuzz --target relocation_fuzz relocation_batch_fuzz command_line_fuzz terminal_capability_fuzz
for target in relocation relocation_batch command_line terminal_capability; do
  work="build/fuzz/corpus/$target"
  mkdir -p "$work"
  "build/fuzz/fuzz/${target}_fuzz" -max_total_time="${FUZZ_SECONDS:-50}" -print_final_stats=1 \
    "$work" "fuzz/corpus/$target" 2>&1 | grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)|ERROR|SUMMARY" || true
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "fuzz target $target failed" >&2
    exit 1
  fi
done
