#!/usr/bin/env python3
"""apply_relocations and apply_relocation against their floors, per class.

Usage: bench/relocation_ratios.py BUILD_DIR [ROUNDS]

Runs relocation_bench ROUNDS times (default 5; each run takes every
benchmark once, in turn, so that the variants alternate) and prints the
medians and the ratios: batch / the switch floor with the look-ahead
(goal <= 1.1), batch / the branchless floor with the look-ahead (goal
<= 1.25), and apply_relocation / the floor behind a call. CPUS (a taskset
list) pins the runs.
"""
import json
import os
import statistics
import subprocess
import sys

build = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
pin = ["taskset", "-c", os.environ["CPUS"]] if os.environ.get("CPUS") else []
classes = ["bytes", "word", "split", "relative", "mixed"]
kinds = ["batch", "unchecked_ahead", "unchecked_branchless", "apply", "unchecked_call"]

times = {}
load = os.getloadavg()[0]
for _ in range(rounds):
    out = subprocess.run(
        pin + [os.path.join(build, "bench", "relocation_bench"), "--benchmark_format=json",
               "--benchmark_filter=^(" + "|".join(kinds) + ")/"],
        check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        times.setdefault(b["name"], []).append(b["real_time"])
med = {name: statistics.median(values) for name, values in times.items()}
print(f"load before: {load:.1f} (1-minute), {rounds} runs, medians in ms")
print("| class | batch | switch floor | / switch (<= 1.1) | branchless floor | / branchless (<= 1.25) "
      "| apply_relocation | call floor | / call |")
print("|---|---|---|---|---|---|---|---|---|")
for c in classes:
    b, s, f = med[f"batch/{c}"], med[f"unchecked_ahead/{c}"], med[f"unchecked_branchless/{c}"]
    a, k = med[f"apply/{c}"], med[f"unchecked_call/{c}"]
    print(f"| {c} | {b:.1f} | {s:.1f} | {b / s:.2f} | {f:.1f} | {b / f:.2f} | {a:.1f} | {k:.1f} | "
          f"{a / k:.2f} |")
print(f"load after: {os.getloadavg()[0]:.1f}")
