// The test names a program's --list gives, in its order.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.hpp"

namespace test_support {

inline std::vector<std::string> listed_names(const std::string& program) {
  const auto result = test_support::run({program, {"--list"}});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> names;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with(": test")) names.push_back(line.substr(0, line.size() - 6));
  }
  return names;
}

}  // namespace test_support
