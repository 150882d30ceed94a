#!/usr/bin/env bash
# 1000 trivial tests one process each: the runner's process mode against
# CTest running them through vorn_test_discover_tests and GoogleTest's twin
# through gtest_discover_tests, JOBS at a time (default 2). Prints the
# medians of ROUNDS alternating rounds (default 5) in seconds and the
# ratios. TESTS changes the count.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/ctest-bench
jobs=${JOBS:-2}
rounds=${ROUNDS:-5}
cmake -S bench/ctest -B "$build" -DCMAKE_BUILD_TYPE=Release -Dtests="${TESTS:-1000}" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

seconds() {  # the wall-clock time of the command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

run_process_mode() { env VORN_TEST_PROCESSES=1 "$build/vorn_scale" --test-threads "$jobs"; }
run_ctest() { ctest --test-dir "$build" -j"$jobs" -R "^$1\\." --output-on-failure; }

declare -a ours vorn gtest
for ((round = 0; round < rounds; round++)); do
  ours+=("$(seconds run_process_mode)")
  vorn+=("$(seconds run_ctest vorn)")
  gtest+=("$(seconds run_ctest gtest)")
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
m_ours=$(median "${ours[@]}")
m_vorn=$(median "${vorn[@]}")
m_gtest=$(median "${gtest[@]}")
echo "rounds: $rounds, jobs: $jobs"
echo "process mode:           ${ours[*]} -> median $m_ours s"
echo "CTest, vorn_test:       ${vorn[*]} -> median $m_vorn s"
echo "CTest, GoogleTest twin: ${gtest[*]} -> median $m_gtest s"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
echo "ratio to CTest (vorn_test): $(ratio "$m_ours" "$m_vorn")"
echo "ratio to CTest (GoogleTest): $(ratio "$m_ours" "$m_gtest")"
