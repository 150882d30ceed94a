// Running one test on the calling thread: capture, checks, outcome.
#pragma once

#include <functional>

#include "run/results.hpp"

namespace vorn_test::detail {

// Told the result of a test that ended its thread (pthread_exit), before the
// thread's unwinding goes on.
using ThreadEnded = std::function<void(TestResult)>;

// Runs entry with its output captured (when capture is on) and turns what
// happened into its result, expected failures included.
[[nodiscard]] TestResult execute_test(const TestEntry& entry, bool capture,
                                      const ThreadEnded& thread_ended);

}  // namespace vorn_test::detail
