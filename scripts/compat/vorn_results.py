#!/usr/bin/env python3
"""Runs a suite on vorn_test and prints "name<TAB>passed|failed|skipped" lines.

Usage: vorn_results.py EXECUTABLE thread|process
"""
import os
import re
import subprocess
import sys

LINE = re.compile(r"^test (.*) \.\.\. (ok|FAILED|ignored)")
RESULTS = {"ok": "passed", "FAILED": "failed", "ignored": "skipped"}


def main():
    program, mode = sys.argv[1], sys.argv[2]
    env = {k: v for k, v in os.environ.items() if not k.startswith("VORN_")}
    if mode == "process":
        env["VORN_TEST_PROCESSES"] = "1"
    run = subprocess.run([program], env=env, capture_output=True, text=True, check=False)
    for line in run.stdout.splitlines():
        found = LINE.match(line)
        if found:
            print(f"{found.group(1)}\t{RESULTS[found.group(2)]}")


if __name__ == "__main__":
    main()
