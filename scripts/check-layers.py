#!/usr/bin/env python3
"""Checks that the runner's layers include only layers below them.

Layers from the bottom: platform, cli, run, report; runner.cpp and
test_main.cpp at the top of test-runner/src compose them and nothing
includes them. Every public header under test-runner/include belongs to a
layer too (OWNERS), so an include of one counts as an arrow to that layer,
and a public header may include only public headers of its layer or below.
Usage: check-layers.py TEST_RUNNER_SRC_DIR [TEST_RUNNER_INCLUDE_DIR]
"""
import pathlib
import re
import sys

ORDER = {"platform": 0, "cli": 1, "run": 2, "report": 3}
ROOT = {"runner", "test_main"}
# Public headers by the layer that implements them; the first match wins.
OWNERS = [
    ("vorn_test/export.hpp", "platform"),
    ("vorn_test/runtime.hpp", "platform"),
    ("vorn_test/", "run"),
]
INCLUDE = re.compile(r'#include\s*["<]((?:[\w.]+/)*[\w.]+\.hpp)[">]')


def owner(header):
    for prefix, layer in OWNERS:
        if header == prefix or (prefix.endswith("/") and header.startswith(prefix)):
            return layer
    return None


def included_layer(header):
    """The layer an included header belongs to, "root", or None for others."""
    if header.startswith("vorn_test/"):
        return owner(header) or "unowned"
    parts = header.split("/")
    if len(parts) == 1 and parts[0][:-4] in ROOT:
        return "root"
    if len(parts) == 2 and parts[0] in ORDER:
        return parts[0]
    return None


def arrows(path, layer, public):
    for match in INCLUDE.finditer(path.read_text()):
        header = match.group(1)
        used = included_layer(header)
        if used is None:
            continue
        if used == "unowned":
            yield f"{path}: {header} belongs to no layer (add it to OWNERS)"
        elif used == "root":
            yield f"{path}: includes the composition root"
        elif public and not header.startswith("vorn_test/"):
            yield f"{path}: a public header includes the internal {header}"
        elif ORDER[used] > ORDER[layer]:
            yield f"{path}: {layer} includes {header} of {used}"


def violations(src, include):
    for path in sorted(src.glob("*/*.[ch]pp")):
        layer = path.parent.name
        if layer not in ORDER:
            yield f"{path}: not in a known layer"
            continue
        yield from arrows(path, layer, public=False)
    for path in sorted(include.rglob("*.hpp")):
        header = path.relative_to(include).as_posix()
        layer = owner(header)
        if layer is None:
            yield f"{path}: {header} belongs to no layer (add it to OWNERS)"
            continue
        yield from arrows(path, layer, public=True)


def main():
    src = pathlib.Path(sys.argv[1])
    include = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else src.parent / "include"
    found = list(violations(src, include))
    for line in found:
        print(line)
    print(f"layers: {len(found)} upward includes")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
