#!/usr/bin/env python3
"""Compile time of one N-test file per test framework: median CPU seconds of
`g++ -c` at each optimisation level over alternating runs, the preprocessed
lines and the object size. Prints Markdown tables."""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402

FRAMEWORKS = ["vorn_test", "doctest", "catch2", "gtest"]


def child_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def compile_seconds(command):
    before = child_cpu_seconds()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"error: {' '.join(command)} failed:\n{result.stderr}")
    return child_cpu_seconds() - before


def preprocessed_lines(base, source):
    result = subprocess.run(base + ["-E", source], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"error: preprocessing {source} failed:\n{result.stderr}")
    return result.stdout.count("\n")


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--counts", default="0,100,1000", help="numbers of tests, comma-separated")
    parser.add_argument("--levels", default="O0,O2", help="optimisation levels, comma-separated")
    parser.add_argument("--runs", type=int, default=5, help="runs of each compilation")
    parser.add_argument("--frameworks", default=",".join(FRAMEWORKS))
    parser.add_argument("--std", default="c++23")
    parser.add_argument("--cxx", default=os.environ.get("CXX", "g++"))
    parser.add_argument("-I", dest="includes", action="append", default=[],
                        help="include directory (vorn_test's headers and its export.hpp)")
    args = parser.parse_args()
    args.counts = [int(count) for count in args.counts.split(",")]
    args.levels = args.levels.split(",")
    args.frameworks = args.frameworks.split(",")
    unknown = [name for name in args.frameworks if name not in FRAMEWORKS]
    if unknown or args.runs < 1 or min(args.counts) < 0:
        parser.error(f"frameworks from {FRAMEWORKS}, runs >= 1, counts >= 0")
    return args


def measure(args, workdir):
    base = [args.cxx, f"-std={args.std}"] + [f"-I{path}" for path in args.includes]
    sources = {}
    for framework in args.frameworks:
        for count in args.counts:
            path = os.path.join(workdir, f"{framework}_{count}.cpp")
            with open(path, "w", encoding="utf-8") as out:
                out.write(generate.generate(framework, count))
            sources[framework, count] = path
    seconds = {}
    sizes = {}
    for _ in range(args.runs):  # alternate frameworks within each run
        for count in args.counts:
            for level in args.levels:
                for framework in args.frameworks:
                    source = sources[framework, count]
                    obj = source[:-4] + f"_{level}.o"
                    command = base + [f"-{level}", "-c", source, "-o", obj]
                    seconds.setdefault((framework, count, level), []).append(
                        compile_seconds(command))
                    sizes[framework, count, level] = os.path.getsize(obj)
    lines = {key: preprocessed_lines(base, path) for key, path in sources.items()}
    return seconds, sizes, lines


def table(title, args, rows):
    out = [f"{title}", "", "| file | " + " | ".join(args.frameworks) + " |",
           "|---" * (len(args.frameworks) + 1) + "|"]
    out += ["| " + label + " | " + " | ".join(cells) + " |" for label, cells in rows]
    return "\n".join(out) + "\n"


def label(count, level=None):
    name = "the header alone" if count == 0 else f"{count} tests"
    return name if level is None else f"{name}, -{level}"


def main():
    args = parse_args()
    with tempfile.TemporaryDirectory(prefix="compile_time.") as workdir:
        seconds, sizes, lines = measure(args, workdir)
    print(f"{args.cxx} -std={args.std} -c; median of {args.runs} runs\n")
    print(table("CPU seconds:", args, [
        (label(count, level),
         [f"{statistics.median(seconds[name, count, level]):.3f}" for name in args.frameworks])
        for count in args.counts for level in args.levels]))
    print(table("Preprocessed lines:", args, [
        (label(count), [f"{lines[name, count]:,}" for name in args.frameworks])
        for count in args.counts]))
    print(table("Object bytes:", args, [
        (label(count, level), [f"{sizes[name, count, level]:,}" for name in args.frameworks])
        for count in args.counts for level in args.levels]))


if __name__ == "__main__":
    main()
