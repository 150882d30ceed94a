// What the tools that read reports say of a report file: an empty string
// when they accept it, else their complaint.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "support/subprocess.hpp"

namespace test_support {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string complaint(const ProcessResult& result) {
  return result.status == 0 ? "" : result.err + result.out;
}

// Against the JUnit schema of the suite's fixtures.
inline std::string xmllint_complaint(const std::string& path) {
  return complaint(run({"/usr/bin/xmllint",
                        {"--noout", "--schema",
                         std::string(VORN_SOURCE_DIR) + "/tests/fixtures/junit-10.xsd", path}}));
}

// junitparser's reading: one line "classname name result" per test case.
inline ProcessResult junitparser_cases(const std::string& path) {
  static const std::string script = R"(
import sys
from junitparser import JUnitXml
for suite in JUnitXml.fromfile(sys.argv[1]):
    for case in suite:
        result = "skipped" if case.is_skipped else "passed" if case.is_passed else "failed"
        print(case.classname, case.name, result)
)";
  return run({"/usr/bin/python3", {"-c", script, path}});
}

// jq's reading of JSON Lines: the number of events.
inline ProcessResult jq_event_count(const std::string& path) {
  return run({"/usr/bin/jq", {"-s", "length", path}});
}

}  // namespace test_support
