#!/usr/bin/env python3
"""Runs the runner and GoogleTest scale executables side by side and writes
bench/RESULTS.md. Usage: compare.py BUILD_DIR [ROUNDS]"""
import os
import subprocess
import sys

from measure import Measure, machine

build = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
here = os.path.dirname(os.path.abspath(__file__))
measure = Measure(build, rounds)
exe = measure.exe
compare = measure.compare


spin = os.environ.get("SCALE_SPIN_1MS", "440000")
a_t, a_m = compare([
    ("ours", [exe("runner_scale")], {"SCALE_TESTS": "10000"}),
    ("peer", [exe("gtest_scale")], {"SCALE_TESTS": "10000"}),
    ("floor", [exe("thread_floor")], {"FLOOR_THREADS": "10000"}),
])
b_t, b_m = compare([
    ("ours", [exe("runner_scale")], {"SCALE_TESTS": "200", "SCALE_SPIN": spin}),
    ("ours serial", [exe("runner_scale"), "--test-threads", "1"], {"SCALE_TESTS": "200", "SCALE_SPIN": spin}),
    ("peer", [exe("gtest_scale")], {"SCALE_TESTS": "200", "SCALE_SPIN": spin}),
])
c_t, c_m = compare([
    ("ours", [exe("vorn_elf_tests")], {}),
    ("peer", [exe("gtest_scale")], {"SCALE_TESTS": "3"}),
])

bench_json = subprocess.run([exe("relocation_bench"), "--benchmark_repetitions=5",
                             "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                            capture_output=True, text=True, check=True).stdout
import json
medians = {b["run_name"]: b["real_time"] for b in json.loads(bench_json)["benchmarks"]
           if b.get("aggregate_name") == "median"}


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


lines = [
    "# Benchmark results",
    "",
    f"Machine: {machine()}.",
    f"Medians of {rounds} alternating runs; times are wall-clock, RSS is the peak resident set.",
    "Produced by `bench/compare.sh`.",
    "",
    "| figure | ours | peer / floor | ratio | target |",
    "|---|---|---|---|---|",
    f"| (a) 10 000 trivial tests vs GoogleTest | {ms(a_t['ours'])} | {ms(a_t['peer'])} | {a_t['ours'] / a_t['peer']:.2f} | - |",
    f"| (a) 10 000 trivial tests vs 10 000 bare threads | {ms(a_t['ours'])} | {ms(a_t['floor'])} | {a_t['ours'] / a_t['floor']:.2f} | <= 1.25 |",
    f"| (b) 200 tests of ~1 ms CPU, default threads, vs GoogleTest | {ms(b_t['ours'])} | {ms(b_t['peer'])} | {b_t['ours'] / b_t['peer']:.2f} | <= 0.6 |",
    f"| (b) the same, ours parallel vs ours serial | {ms(b_t['ours'])} | {ms(b_t['ours serial'])} | {b_t['ours'] / b_t['ours serial']:.2f} | - |",
    f"| (c) the 3-test executable vs GoogleTest with 3 tests | {ms(c_t['ours'])} | {ms(c_t['peer'])} | {c_t['ours'] / c_t['peer']:.2f} | <= 1.0 |",
    f"| (d) peak RSS at 10 000 tests vs GoogleTest | {a_m['ours'] / 1024:.1f} MiB | {a_m['peer'] / 1024:.1f} MiB | {a_m['ours'] / a_m['peer']:.2f} | <= 1.0 |",
    f"| (d) peak RSS, 200 tests | {b_m['ours'] / 1024:.1f} MiB | {b_m['peer'] / 1024:.1f} MiB | {b_m['ours'] / b_m['peer']:.2f} | - |",
    f"| (d) peak RSS, 3 tests | {c_m['ours'] / 1024:.1f} MiB | {c_m['peer'] / 1024:.1f} MiB | {c_m['ours'] / c_m['peer']:.2f} | - |",
    f"| (d) peak RSS, 10 000 bare threads | {a_m['floor'] / 1024:.1f} MiB | - | - | - |",
    "",
    "Relocations: one million precomputed valid relocations at random offsets of a 16 MiB image,",
    "median of 5 repetitions (`relocation_bench`). Each ratio is to the unchecked floor;",
    "`check` touches no image.",
    "",
    "| class | unchecked | batch | ratio | unchecked call | apply | ratio | decode | ratio | check | ratio |",
    "|---|---|---|---|---|---|---|---|---|---|---|",
]
# batch (apply_relocations) is held to the inlined floor (target <= 1.1),
# apply_relocation to the floor behind a call (target <= 1.3).
for name in ("bytes", "word", "split", "relative"):
    floor = medians[f"unchecked/{name}"]
    call = medians[f"unchecked_call/{name}"]
    batch = medians[f"batch/{name}"]
    apply = medians[f"apply/{name}"]
    row = (f"| {name} | {floor:.1f} ms | {batch:.1f} ms | {batch / floor:.2f} | {call:.1f} ms |"
           f" {apply:.1f} ms | {apply / call:.2f} |")
    for operation in ("decode", "check"):
        figure = medians[f"{operation}/{name}"]
        row += f" {figure:.1f} ms | {figure / floor:.2f} |"
    lines.append(row)
lines.append(f"| failure path | - | - | - | - | {medians['apply/failure']:.1f} ms | - | - | - | - | - |")
notes_path = os.path.join(here, "NOTES.md")
if os.path.exists(notes_path):
    lines += ["", open(notes_path).read().strip()]
out = os.path.join(here, "RESULTS.md")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
