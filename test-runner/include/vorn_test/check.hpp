// Checks for tests (also in vorn_test/test.hpp), and the failure that a
// fatal check throws, for code that catches it.
#pragma once

#include <source_location>
#include <string>

#include "vorn_test/detail/checks.hpp"
#include "vorn_test/export.hpp"

namespace vorn_test {

// Thrown by a failed fatal check; the runner catches it on the test's thread.
struct VORN_TEST_EXPORT CheckFailure {
  std::string message;
  std::source_location location;
  std::string backtrace;  // empty unless stack traces are on
  bool recorded = false;  // reported and kept in the running test as it failed
};

}  // namespace vorn_test
