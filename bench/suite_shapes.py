#!/usr/bin/env python3
"""The suite shapes and the 3-test start against their peers.

Usage: bench/suite_shapes.py BUILD_DIR [ROUNDS]

Runs each pair alternately ROUNDS times (default 21) and prints the medians
of wall-clock and CPU (user + sys) time and the ratio ours / peer:
  247 small tests     shape_small_vorn (default threads) / shape_small_doctest
  47 tests, sections  shape_sections_vorn (default threads) / shape_sections_catch2
  3-test start        runner_scale / gtest_scale, SCALE_TESTS=3
The peers run serially, as they do by default. CPUS (a taskset list) pins
every command to those CPUs.
"""
import os
import statistics
import sys
import time

build = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
pin = ["taskset", "-c", os.environ["CPUS"]] if os.environ.get("CPUS") else []


def exe(name):
    return os.path.join(build, "bench", name)


PAIRS = [
    ("247 small tests vs doctest, serial", [exe("shape_small_vorn")], {},
     [exe("shape_small_doctest")], {}, 0.8),
    ("47 tests, 31 sections vs Catch2, serial", [exe("shape_sections_vorn")], {},
     [exe("shape_sections_catch2")], {}, 0.8),
    ("3-test executable vs GoogleTest's", [exe("runner_scale")], {"SCALE_TESTS": "3"},
     [exe("gtest_scale")], {"SCALE_TESTS": "3"}, 1.0),
]


def timed(command, extra):
    """Wall-clock and CPU seconds of one run, its output discarded."""
    env = dict(os.environ, **extra)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execvpe((pin + command)[0], pin + command, env)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return wall, usage.ru_utime + usage.ru_stime


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


print(f"load before: {os.getloadavg()[0]:.1f} (1-minute), {rounds} alternating rounds, medians")
print("| workload | ours wall | peer wall | ratio | goal | ours CPU | peer CPU |")
print("|---|---|---|---|---|---|---|")
for name, ours, ours_env, peer, peer_env, goal in PAIRS:
    for _ in range(2):  # warm the page cache
        timed(ours, ours_env)
        timed(peer, peer_env)
    ours_t, peer_t = [], []
    for _ in range(rounds):
        ours_t.append(timed(ours, ours_env))
        peer_t.append(timed(peer, peer_env))
    ow = statistics.median(t[0] for t in ours_t)
    pw = statistics.median(t[0] for t in peer_t)
    oc = statistics.median(t[1] for t in ours_t)
    pc = statistics.median(t[1] for t in peer_t)
    print(f"| {name} | {ms(ow)} | {ms(pw)} | {ow / pw:.2f} | <= {goal} | {ms(oc)} | {ms(pc)} |")
print(f"load after: {os.getloadavg()[0]:.1f}")
