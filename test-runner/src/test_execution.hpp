// Running one test on the calling thread: capture, checks, outcome.
#pragma once

#include "results.hpp"

namespace vorn_test::detail {

// Runs entry with its output captured (when capture is on) and turns what
// happened into its result, expected failures included.
[[nodiscard]] TestResult execute_test(const TestEntry& entry, bool capture);

}  // namespace vorn_test::detail
