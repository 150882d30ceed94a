#!/usr/bin/env python3
"""Writes one test file of N tests for a test framework: each test checks an
integer, a std::string and an order. N = 0 gives the framework's header alone."""
import argparse
import sys

HEADERS = {
    "vorn_test": "#include <vorn_test/test.hpp>",
    "doctest": "#include <doctest/doctest.h>",
    "catch2": "#include <catch2/catch.hpp>",
    "gtest": "#include <gtest/gtest.h>",
}


def vorn_test(i):
    return (f"VORN_TEST(test_{i}) {{\n"
            f"  int value = {i};\n"
            f"  vorn_test::check_eq(value + 1, {i + 1});\n"
            f"  std::string text = \"t{i}\";\n"
            f"  vorn_test::check_eq(text, \"t{i}\");\n"
            f"  vorn_test::check_lt(value, {i + 1});\n"
            f"}}\n")


def doctest_or_catch2(i):
    return (f"TEST_CASE(\"test_{i}\") {{\n"
            f"  int value = {i};\n"
            f"  CHECK(value + 1 == {i + 1});\n"
            f"  std::string text = \"t{i}\";\n"
            f"  CHECK(text == \"t{i}\");\n"
            f"  CHECK(value < {i + 1});\n"
            f"}}\n")


def gtest(i):
    return (f"TEST(Bench, Test{i}) {{\n"
            f"  int value = {i};\n"
            f"  EXPECT_EQ(value + 1, {i + 1});\n"
            f"  std::string text = \"t{i}\";\n"
            f"  EXPECT_EQ(text, \"t{i}\");\n"
            f"  EXPECT_LT(value, {i + 1});\n"
            f"}}\n")


BODIES = {"vorn_test": vorn_test, "doctest": doctest_or_catch2, "catch2": doctest_or_catch2,
          "gtest": gtest}


def generate(framework, count):
    lines = [HEADERS[framework]]
    if count > 0:
        lines.append("#include <string>")
        if framework == "vorn_test":
            lines.append("namespace bench {")
        lines += [BODIES[framework](i) for i in range(count)]
        if framework == "vorn_test":
            lines.append("}  // namespace bench")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("framework", choices=sorted(HEADERS))
    parser.add_argument("count", type=int)
    parser.add_argument("-o", "--output", default="-")
    args = parser.parse_args()
    if args.count < 0:
        parser.error("count must not be negative")
    text = generate(args.framework, args.count)
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
