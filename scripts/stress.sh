#!/usr/bin/env bash
# Runs the test executable and a fixture of failing, ignored and printing
# tests RUNS times (default 1000) with random thread counts under
# ThreadSanitizer, and checks that every run gives the same tallies and the
# same sorted result lines.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-1000}
scripts/build.sh tsan --target vorn_elf_tests runner_fixture
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
summary() { grep -E '^test (result|.* \.\.\. )' | sed 's/; finished in .*//' | sort; }
expected_tests=$(build/tsan/bin/vorn_elf_tests --test-threads 1 | summary)
expected_fixture=$(FIXTURE_TABLE=mixed build/tsan/fixtures/runner_fixture --test-threads 1 | summary || true)
for ((run = 1; run <= runs; run++)); do
  threads=$((RANDOM % 8 + 1))
  got=$(build/tsan/bin/vorn_elf_tests --test-threads "$threads" | summary)
  [ "$got" = "$expected_tests" ] || { echo "run $run ($threads threads): vorn_elf_tests differs" >&2; exit 1; }
  set +e
  out=$(FIXTURE_TABLE=mixed build/tsan/fixtures/runner_fixture --test-threads "$threads")
  status=$?
  set -e
  [ "$status" -eq 101 ] || { echo "run $run ($threads threads): fixture exited $status" >&2; exit 1; }
  [ "$(summary <<<"$out")" = "$expected_fixture" ] || { echo "run $run: fixture differs" >&2; exit 1; }
done
echo "stress: $runs runs, same tallies and lines every time"
