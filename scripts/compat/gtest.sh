# GoogleTest's part of scripts/compat-check.sh: its samples, and a sample's
# results on GoogleTest as "name<TAB>passed|failed|skipped" lines.
compat_examples() { echo sample1 sample2 sample3 sample4 sample5 sample6 sample7 sample8; }

compat_peer_results() {
  local report
  report=$(mktemp)
  "$1" --gtest_output="json:$report" >/dev/null || true
  python3 - "$report" <<'PY'
import json, sys
for suite in json.load(open(sys.argv[1]))["testsuites"]:
    for test in suite["testsuite"]:
        name = suite["name"] + "." + test["name"]
        if test.get("result") == "SKIPPED":
            result = "skipped"
        else:
            result = "failed" if test.get("failures") else "passed"
        print(f"{name}\t{result}")
PY
  rm -f "$report"
}
