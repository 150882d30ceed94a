#!/usr/bin/env python3
"""Trivial tests on the runner against the bare create-and-join floor at
1 000, 10 000 and 100 000 tests, alternating in the same rounds; prints a
Markdown table of the fastest and the median round, the cost per test
above the floor and the peak RSS. Usage: runner_sizes.py BUILD_DIR [ROUNDS]
[RUNNER_EXE]; a second runner executable (an earlier build) runs in the
same rounds as "before"."""
import statistics
import sys

from measure import Measure

build = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
before = sys.argv[3] if len(sys.argv) > 3 else None
measure = Measure(build, rounds)

print("| tests | runner | fastest | median | floor fastest | floor median | ratio (fastest) |"
      " ratio (median) | µs per test over floor | peak RSS | floor RSS |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for count in (1000, 10000, 100000):
    env = {"SCALE_TESTS": str(count)}
    cases = [("after", [measure.exe("runner_scale")], env),
             ("floor", [measure.exe("thread_floor")], {"FLOOR_THREADS": str(count)})]
    if before:
        cases.insert(0, ("before", [before], env))
    times, rss = measure.samples(cases)
    floor_min, floor_median = min(times["floor"]), statistics.median(times["floor"])
    for name in [n for n, _, _ in cases if n != "floor"]:
        fastest, median = min(times[name]), statistics.median(times[name])
        over = (median - floor_median) / count * 1e6
        print(f"| {count} | {name} | {fastest * 1000:.0f} ms | {median * 1000:.0f} ms |"
              f" {floor_min * 1000:.0f} ms | {floor_median * 1000:.0f} ms |"
              f" {fastest / floor_min:.2f} | {median / floor_median:.2f} | {over:.1f} |"
              f" {statistics.median(rss[name]) / 1024:.1f} MiB |"
              f" {statistics.median(rss['floor']) / 1024:.1f} MiB |", flush=True)
