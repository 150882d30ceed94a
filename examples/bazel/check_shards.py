#!/usr/bin/env python3
"""Checks a sharded `bazel test` run of one test program from its test logs.

  check_shards.py filter-name --style S --program P
      prints a test name that, as a name filter, selects that test alone
  check_shards.py check --style S --program P --testlogs DIR --shards N [--filter NAME]
      checks DIR/shard_K_of_N/{test.log,test.xml}: every selected test (all
      listed tests, or NAME alone) started exactly once across the shards, and
      each shard's test.xml is the program's own report naming the tests that
      its log shows; prints a line per shard and per failed check, exits 1 on
      a failure

The style (vorn or gtest) says how the program lists its tests, how its log
shows a test starting and how its JUnit test cases spell a test's name.
"""

import argparse
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

STARTED = {
    "vorn": re.compile(r"^test (.+?) \.\.\. ", re.MULTILINE),
    "gtest": re.compile(r"^\[ RUN      \] (.+)$", re.MULTILINE),
}
NAME_SEPARATOR = {"vorn": "::", "gtest": "."}
# The text of the XML that Bazel writes when a test leaves XML_OUTPUT_FILE empty.
BAZEL_FALLBACK_MARK = "Generated test.log"


def list_tests(style, program):
    if style == "vorn":
        output = run_listing([program, "--list", "--format", "terse"])
        return [line.rsplit(": ", 1)[0] for line in output.splitlines() if line.endswith(": test")]
    names = []
    suite = ""
    for line in run_listing([program, "--gtest_list_tests"]).splitlines():
        if not line.startswith(" "):
            suite = line.strip()
        elif line.strip():
            names.append(suite + line.split("#")[0].strip())
    return names


def run_listing(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def filter_name(names):
    """A name that no other name contains, so that it selects only itself."""
    alone = [name for name in names if not any(name in other for other in names if other != name)]
    return alone[len(alone) // 2]


def started_tests(style, log_path):
    return STARTED[style].findall(log_path.read_text(errors="replace"))


def xml_testcases(style, xml_path, known):
    """Names of the report's test cases, or an error text."""
    try:
        root = ElementTree.parse(xml_path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        return None, f"unreadable ({error})"
    if any(BAZEL_FALLBACK_MARK in (node.text or "") for node in root.iter("system-out")):
        return None, "is Bazel's generated fallback, not the program's report"
    names = []
    for case in root.iter("testcase"):
        name = case.get("name", "")
        joined = case.get("classname", "") + NAME_SEPARATOR[style] + name
        names.append(joined if joined in known or name not in known else name)
    return names, None


def shard_report(style, shard, listed):
    """The tests that the shard's log shows starting, and a failure text or None."""
    log_path = shard / "test.log"
    log = started_tests(style, log_path) if log_path.is_file() else []
    cases, error = xml_testcases(style, shard / "test.xml", set(listed))
    if error:
        return log, f"test.xml {error}"
    if sorted(cases) != sorted(log):
        return log, f"test.xml names {sorted(cases)}, its log {sorted(log)}"
    return log, None


def once_failures(expected, shards_started):
    where = {}
    for index, log in enumerate(shards_started, start=1):
        for name in log:
            where.setdefault(name, []).append(str(index))
    failures = []
    for name in expected:
        if len(where.get(name, [])) != 1:
            shown = ", ".join(where.get(name, [])) or "none"
            failures.append(f"{name} started {len(where.get(name, []))} times (shards: {shown}), not once")
    for name in sorted(set(where) - set(expected)):
        failures.append(f"{name} started but is not among the selected tests")
    return failures


def check(style, listed, testlogs, shards, wanted_filter):
    failures = []
    shards_started = []
    for index in range(1, shards + 1):
        log, failure = shard_report(style, testlogs / f"shard_{index}_of_{shards}", listed)
        print(f"  shard {index}/{shards}: {' '.join(log) or '(no test)'}")
        shards_started.append(log)
        if failure:
            failures.append(f"shard {index} {failure}")
    failures += once_failures([wanted_filter] if wanted_filter else listed, shards_started)
    for failure in failures:
        print(f"  FAIL {failure}")
    if not failures:
        print("  ok: each selected test started once; each test.xml is the program's, with those tests")
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["filter-name", "check"])
    parser.add_argument("--style", choices=sorted(STARTED), required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--testlogs", type=Path)
    parser.add_argument("--shards", type=int, default=3)
    parser.add_argument("--filter")
    args = parser.parse_args()
    names = list_tests(args.style, args.program)
    if not names:
        print(f"error: {args.program} lists no test", file=sys.stderr)
        return 1
    if args.command == "filter-name":
        print(filter_name(names))
        return 0
    if args.testlogs is None:
        parser.error("check needs --testlogs")
    return 0 if check(args.style, names, args.testlogs, args.shards, args.filter) else 1


if __name__ == "__main__":
    sys.exit(main())
