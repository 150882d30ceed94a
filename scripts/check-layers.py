#!/usr/bin/env python3
"""Checks that the runner's layers include only layers below them.

Layers from the bottom: platform, cli, run, report; runner.cpp at the top
of test-runner/src composes them and nothing includes it. Usage:
check-layers.py TEST_RUNNER_SRC_DIR
"""
import pathlib
import re
import sys

ORDER = {"platform": 0, "cli": 1, "run": 2, "report": 3}
INCLUDE = re.compile(r'#include "(?:(\w+)/)?(\w+)\.hpp"')


def violations(src):
    for path in sorted(src.glob("*/*.[ch]pp")):
        layer = path.parent.name
        if layer not in ORDER:
            yield f"{path}: not in a known layer"
            continue
        for match in INCLUDE.finditer(path.read_text()):
            used = match.group(1)
            if used is None and match.group(2) == "runner":
                yield f"{path}: includes the composition root"
            elif used in ORDER and ORDER[used] > ORDER[layer]:
                yield f"{path}: {layer} includes {match.group(0)}"


def main():
    found = list(violations(pathlib.Path(sys.argv[1])))
    for line in found:
        print(line)
    print(f"layers: {len(found)} upward includes")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
