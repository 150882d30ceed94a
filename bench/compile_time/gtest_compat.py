#!/usr/bin/env python3
"""Compile time of one GoogleTest-forms file (100 tests, 20 checks each by
default) against GoogleTest itself and through vorn_test's compat header:
median CPU seconds of `g++ -c` over alternating runs.

Usage: gtest_compat.py -I test-runner/include -I BUILD/test-runner/include
       [--tests 100] [--checks 20] [--runs 5] [--level O0]"""
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compile_time import compile_seconds  # noqa: E402

CHECKS = [
    "EXPECT_EQ(value + 1, {n});",
    "EXPECT_NE(value, {n});",
    "EXPECT_LT(value, {n});",
    "EXPECT_LE(value, {n});",
    "EXPECT_GT({n}, value);",
    "EXPECT_GE({n}, value);",
    "EXPECT_TRUE(value < {n}) << \"value \" << value;",
    "EXPECT_FALSE(value > {n});",
    "EXPECT_EQ(text, \"t{i}\");",
    "EXPECT_STREQ(text.c_str(), \"t{i}\");",
    "ASSERT_EQ(value, {i});",
    "ASSERT_TRUE(!text.empty());",
    "EXPECT_DOUBLE_EQ(real, {i}.5);",
    "EXPECT_NEAR(real, {i}.5, 0.01);",
    "EXPECT_NE(text, \"x\");",
    "ASSERT_NE(value, -1) << \"never\";",
    "EXPECT_EQ(values.size(), 3u);",
    "EXPECT_LT(values[0], values[2]);",
    "EXPECT_STRNE(text.c_str(), \"x\");",
    "EXPECT_GE(values.back(), values.front());",
]


def generate(tests, checks):
    lines = ["#include <gtest/gtest.h>", "#include <string>", "#include <vector>"]
    for i in range(tests):
        lines.append(f"TEST(Bench, Test{i}) {{")
        lines.append(f"  int value = {i};")
        lines.append(f"  std::string text = \"t{i}\";")
        lines.append(f"  double real = {i}.5;")
        lines.append("  std::vector<int> values{1, 2, 3};")
        for k in range(checks):
            lines.append("  " + CHECKS[k % len(CHECKS)].format(i=i, n=i + 1))
        lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("-I", dest="includes", action="append", default=[])
    parser.add_argument("--tests", type=int, default=100)
    parser.add_argument("--checks", type=int, default=20, help="checks per test")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--level", default="O0")
    parser.add_argument("--cxx", default=os.environ.get("CXX", "g++"))
    args = parser.parse_args()
    compat = [path for path in args.includes]
    compat.insert(0, os.path.join(args.includes[0], "vorn_test", "compat"))
    with tempfile.TemporaryDirectory(prefix="gtest_compat.") as workdir:
        source = os.path.join(workdir, "forms.cpp")
        with open(source, "w", encoding="utf-8") as out:
            out.write(generate(args.tests, args.checks))
        commands = {
            "GoogleTest": [args.cxx, "-std=c++20", f"-{args.level}", "-c", source, "-o",
                           os.path.join(workdir, "peer.o")],
            "compat header": [args.cxx, "-std=c++20", f"-{args.level}"] +
                             [f"-I{path}" for path in compat] +
                             ["-c", source, "-o", os.path.join(workdir, "compat.o")],
        }
        seconds = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, command in commands.items():
                seconds[name].append(compile_seconds(command))
    peer = statistics.median(seconds["GoogleTest"])
    compat_time = statistics.median(seconds["compat header"])
    print(f"{args.cxx} -std=c++20 -{args.level} -c; {args.tests} tests, "
          f"{args.tests * args.checks} checks; median of {args.runs} alternating runs\n")
    print("| file | GoogleTest | compat header | ratio |\n|---|---|---|---|")
    print(f"| {args.tests} tests | {peer:.3f} | {compat_time:.3f} | {compat_time / peer:.2f} |")


if __name__ == "__main__":
    main()
