#!/usr/bin/env bash
# 1000 trivial tests one process each, JOBS at a time (default 2):
#   process mode  VORN_TEST_PROCESSES=1 runner_scale --test-threads JOBS
#   ctest+ours    the same tests through vorn_test_discover_tests, ctest -jJOBS
#   ctest+gtest   GoogleTest's twin through gtest_discover_tests, ctest -jJOBS
#   floor         spawn_floor: runner_scale doing nothing (--list, no tests)
#                 run by posix_spawn and waitpid, JOBS at a time
# ROUNDS alternating rounds (default 3); prints each round's wall-clock
# seconds with the load average before it, the medians and the ratios.
# TESTS changes the count. CPUS (a taskset list, e.g. CPUS=2,3) pins every
# timed command to those CPUs, so that on a busy machine every variant gets
# the same ones. BUILD_JOBS (default 4) is the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
rounds=${ROUNDS:-3}
tests=${TESTS:-1000}
build_jobs=${BUILD_JOBS:-4}
preset=build/default
ctest_build=build/ctest-bench

scripts/deps.sh
{
  cmake --preset default
  cmake --build "$preset" -j"$build_jobs" --target runner_scale spawn_floor
  cmake -S bench/ctest -B "$ctest_build" -DCMAKE_BUILD_TYPE=Release -Dtests="$tests"
  cmake --build "$ctest_build" -j"$build_jobs"
} >/dev/null
# Discovery ran at build time with the count fixed then; check it is TESTS.
for prefix in vorn gtest; do
  found=$(ctest --test-dir "$ctest_build" -N -R "^$prefix\\." | awk '/^Total Tests:/ {print $3}')
  if [ "$found" != "$tests" ]; then
    echo "ctest lists $found $prefix tests, not $tests" >&2
    exit 1
  fi
done

pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi

seconds() {  # the wall-clock time of the command, in seconds; fails with it
  local start end
  start=$(date +%s.%N)
  if ! "$@" >/dev/null 2>&1; then
    echo "failed: $*" >&2
    return 1
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

runner=$preset/bench/runner_scale
run_process_mode() {
  env SCALE_TESTS="$tests" VORN_TEST_PROCESSES=1 "${pin[@]}" "$runner" --test-threads "$jobs"
}
run_ctest() {
  "${pin[@]}" ctest --test-dir "$ctest_build" -j"$jobs" -R "^$1\\." --output-on-failure
}
run_floor() {
  env SCALE_TESTS=0 FLOOR_SPAWNS="$tests" FLOOR_JOBS="$jobs" "${pin[@]}" \
    "$preset/bench/spawn_floor" "$runner" --list
}

declare -a ours vorn gtest floor loads
for ((round = 0; round < rounds; round++)); do
  loads+=("$(awk '{print $1}' /proc/loadavg)")
  ours+=("$(seconds run_process_mode)")
  vorn+=("$(seconds run_ctest vorn)")
  gtest+=("$(seconds run_ctest gtest)")
  floor+=("$(seconds run_floor)")
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
echo "tests: $tests, jobs: $jobs, rounds: $rounds, CPUs: ${CPUS:-any}"
echo "| round | load | process mode | ctest+ours | ctest+gtest | floor | mode/floor | mode/ctest+ours | mode/ctest+gtest |"
echo "|---|---|---|---|---|---|---|---|---|"
for ((round = 0; round < rounds; round++)); do
  echo "| $((round + 1)) | ${loads[round]} | ${ours[round]} | ${vorn[round]} | ${gtest[round]} |" \
    "${floor[round]} | $(ratio "${ours[round]}" "${floor[round]}") |" \
    "$(ratio "${ours[round]}" "${vorn[round]}") | $(ratio "${ours[round]}" "${gtest[round]}") |"
done
m_ours=$(median "${ours[@]}")
m_vorn=$(median "${vorn[@]}")
m_gtest=$(median "${gtest[@]}")
m_floor=$(median "${floor[@]}")
echo "| median | $(median "${loads[@]}") | $m_ours | $m_vorn | $m_gtest | $m_floor |" \
  "$(ratio "$m_ours" "$m_floor") | $(ratio "$m_ours" "$m_vorn") | $(ratio "$m_ours" "$m_gtest") |"
