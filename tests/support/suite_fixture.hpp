// Running the fixture of typed, generated, sectioned, serial and grouped
// tests and of run setup and teardown.
#pragma once

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.hpp"

namespace test_support {

inline ProcessResult run_suite(std::vector<std::string> args,
                               std::map<std::string, std::optional<std::string>> environment = {}) {
  return run({VORN_SUITE_EXE, std::move(args), std::move(environment)});
}

// The names of `--list --format terse`, in order.
inline std::vector<std::string> listed_names(const ProcessResult& list) {
  std::vector<std::string> names;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with(": test")) names.push_back(line.substr(0, line.size() - 6));
  }
  return names;
}

}  // namespace test_support
