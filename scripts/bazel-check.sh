#!/usr/bin/env bash
# Runs the Bazel example offline: builds the test executable and a GoogleTest
# program with CMake, runs each as a Bazel test with 3 shards, then with
# --test_filter, and checks from Bazel's test logs that every selected test
# ran in exactly one shard and that each shard's test.xml is the program's
# own report. Arguments name the targets (default: vorn_elf_tests gtest_sample).
# Then runs a test that --test_timeout ends and shows the test.xml Bazel keeps.
# Bazel's output root, caches and log live in build/bazel.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A style=([vorn_elf_tests]=vorn [gtest_sample]=gtest)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(vorn_elf_tests gtest_sample); fi
for target in "${targets[@]}"; do
  if [ -z "${style[$target]:-}" ]; then
    echo "error: unknown target $target (known: ${!style[*]})" >&2
    exit 2
  fi
done

BAZEL=1 scripts/deps.sh
scripts/build.sh ci --target vorn_elf_tests run_end_fixture
out=$PWD/build/bazel
mkdir -p "$out"
if ! { cmake -S examples/bazel/gtest_sample -B "$out/gtest_sample" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$out/gtest_sample" -j "$(nproc)"; } >"$out/gtest_sample.log" 2>&1; then
  cat "$out/gtest_sample.log" >&2
  exit 1
fi

# The repository @prebuilt that examples/bazel/WORKSPACE points at.
prebuilt=$out/prebuilt
rm -rf "$prebuilt"
mkdir -p "$prebuilt"
cp build/ci/bin/vorn_elf_tests "$out/gtest_sample/gtest_sample" build/ci/fixtures/run_end_fixture \
  "$prebuilt/"
touch "$prebuilt/WORKSPACE"
echo 'exports_files(["vorn_elf_tests", "gtest_sample", "run_end_fixture"])' >"$prebuilt/BUILD.bazel"

cd examples/bazel
log=$out/bazel.log
: >"$log"
run_bazel() { bazel --output_user_root="$out/root" --max_idle_secs=300 "$@"; }
trap 'run_bazel shutdown >>"$log" 2>&1' EXIT
flags=(--symlink_prefix=/ --disk_cache="$out/disk-cache" --repository_cache="$out/repository-cache"
       --nocache_test_results --color=no --curses=no --noshow_progress)
testlogs=$(run_bazel info "${flags[@]}" bazel-testlogs 2>>"$log")

failed=()
# Runs target $1 with 3 shards, filtered to test $2 when given, and checks it.
run_and_check() {
  local target=$1 filter=${2:-} bazel_filter=() check_filter=()
  if [ -n "$filter" ]; then bazel_filter=("--test_filter=$filter") check_filter=(--filter "$filter"); fi
  echo "$target, 3 shards${filter:+, --test_filter=$filter}:"
  rm -rf "${testlogs:?}/$target"
  if ! run_bazel test "${flags[@]}" "${bazel_filter[@]}" "//:$target" >>"$log" 2>&1; then
    echo "  FAIL bazel test (its output: $log)"
    failed+=("$target${filter:+ (filtered)}")
  fi
  if ! python3 check_shards.py check --style "${style[$target]}" --program "$prebuilt/$target" \
    --testlogs "$testlogs/$target" --shards 3 "${check_filter[@]}"; then
    failed+=("$target${filter:+ (filtered)}")
  fi
}
for target in "${targets[@]}"; do
  run_and_check "$target"
  run_and_check "$target" "$(python3 check_shards.py filter-name --style "${style[$target]}" --program "$prebuilt/$target")"
done

# A test that waits past --test_timeout: Bazel sends SIGTERM, the runner
# completes its report with the waiting test as interrupted, and Bazel keeps
# that test.xml (or, should it discard it, its own, which is said).
echo "interrupted_run, --test_timeout=3:"
rm -rf "${testlogs:?}/interrupted_run"
if run_bazel test "${flags[@]}" --test_timeout=3 //:interrupted_run >>"$log" 2>&1; then
  echo "  FAIL bazel test passed: the test should have timed out"
  failed+=(interrupted_run)
fi
kept=$testlogs/interrupted_run/test.xml
if [ ! -f "$kept" ]; then
  echo "  FAIL Bazel kept no test.xml"
  failed+=("interrupted_run (no test.xml)")
else
  echo "  the test.xml Bazel keeps:"
  sed 's/^/    /' "$kept"
  if grep -q 'type="interrupted"' "$kept" && grep -q 'name="c_never_starts"' "$kept"; then
    echo "  it is the program's own, completed at SIGTERM: the waiting test interrupted, the next not run"
  elif grep -q "Generated test.log" "$kept"; then
    echo "  Bazel discarded the program's test.xml and wrote its own from test.log"
  else
    echo "  FAIL test.xml is neither the program's completed report nor Bazel's own"
    failed+=("interrupted_run (test.xml)")
  fi
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "bazel check failed: ${failed[*]}"
  exit 1
fi
echo "bazel check: each test ran in one shard, the filter selected, every test.xml was the program's own; the timed-out run's test.xml as shown"
