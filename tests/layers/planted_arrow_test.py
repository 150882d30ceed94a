#!/usr/bin/env python3
"""Plants one upward include at a time in a copy of the runner's sources
and checks that the layer check names it. Usage:
planted_arrow_test.py CHECK_LAYERS_SCRIPT TEST_RUNNER_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

# (file to plant in, relative to the copy, include line, what the report says)
PLANTS = [
    ("src/platform/console.cpp", '#include "report/report.hpp"', "platform includes report/report.hpp"),
    ("src/platform/capture.hpp", '#include "vorn_test/check.hpp"', "platform includes vorn_test/check.hpp"),
    ("src/cli/settings.hpp", "#include <vorn_test/vorn_test.hpp>", "cli includes vorn_test/vorn_test.hpp"),
    ("src/run/scheduler.cpp", '#include "report/run_recorder.hpp"', "run includes report/run_recorder.hpp"),
    ("src/report/reporter.cpp", '#include "runner.hpp"', "includes the composition root"),
    ("include/vorn_test/test.hpp", '#include "run/results.hpp"', "a public header includes the internal"),
    ("include/vorn_test/runtime.hpp", '#include "vorn_test/check.hpp"', "platform includes vorn_test/check.hpp"),
]


def check(script, root):
    return subprocess.run([sys.executable, script, str(root / "src"), str(root / "include")],
                          capture_output=True, text=True)


def main():
    script, runner = sys.argv[1], pathlib.Path(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as temp:
        for path, line, expected in PLANTS:
            copy = pathlib.Path(temp) / "copy"
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(runner / "src", copy / "src")
            shutil.copytree(runner / "include", copy / "include")
            if check(script, copy).returncode != 0:
                failures.append("the unplanted copy already fails the check")
                break
            target = copy / path
            target.write_text(line + "\n" + target.read_text())
            result = check(script, copy)
            named = [l for l in result.stdout.splitlines() if l.startswith(str(target))]
            if result.returncode == 0 or not any(expected in l for l in named):
                failures.append(f"{path}: {line} not caught:\n{result.stdout}")
    for failure in failures:
        print(failure)
    print(f"planted arrows: {len(PLANTS)} planted, {len(failures)} missed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
