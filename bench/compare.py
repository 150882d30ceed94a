#!/usr/bin/env python3
"""Runs the runner and GoogleTest scale executables side by side and writes
bench/RESULTS.md. Usage: compare.py BUILD_DIR [ROUNDS]"""
import os
import platform
import statistics
import subprocess
import sys
import time

build = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
here = os.path.dirname(os.path.abspath(__file__))


def exe(name):
    return os.path.join(build, "bench" if name != "vorn_elf_tests" else "bin", name)


def run_once(argv, env):
    """Wall seconds and peak RSS (KiB) of one run; output discarded."""
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("VORN_")}
    full_env.update(env)
    # GNU time reports the peak RSS of the program itself; a child forked
    # from this interpreter would count the interpreter's pages too.
    rss_file = os.path.join(build, "compare-rss.txt")
    start = time.perf_counter()
    status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss_file] + argv, env=full_env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"{argv} failed with {status}")
    with open(rss_file) as f:
        return elapsed, int(f.read().split()[-1])


def compare(cases):
    """Median seconds and RSS per case, the cases run alternately."""
    times = {name: [] for name, _, _ in cases}
    rss = {name: [] for name, _, _ in cases}
    for _ in range(rounds):
        for name, argv, env in cases:
            seconds, kib = run_once(argv, env)
            times[name].append(seconds)
            rss[name].append(kib)
    return ({n: statistics.median(v) for n, v in times.items()},
            {n: statistics.median(v) for n, v in rss.items()})


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    compiler = subprocess.run(["g++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return f"{os.cpu_count()} CPUs ({model}), {platform.system()} {platform.release()}, {compiler}"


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
    "| class | unchecked | apply | ratio | decode | ratio | check | ratio | target (apply) |",
    "|---|---|---|---|---|---|---|---|---|",
]
for name in ("bytes", "word", "split", "relative"):
    floor = medians[f"unchecked/{name}"]
    row = f"| {name} | {floor:.1f} ms |"
    for operation in ("apply", "decode", "check"):
        figure = medians[f"{operation}/{name}"]
        row += f" {figure:.1f} ms | {figure / floor:.2f} |"
    lines.append(row + " <= 1.3 |")
lines.append(f"| failure path | - | {medians['apply/failure']:.1f} ms | - | - | - | - | - | - |")
notes_path = os.path.join(here, "NOTES.md")
if os.path.exists(notes_path):
    lines += ["", open(notes_path).read().strip()]
out = os.path.join(here, "RESULTS.md")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
