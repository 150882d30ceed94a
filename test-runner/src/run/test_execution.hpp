// Running one test on the calling thread: capture, checks, outcome.
#pragma once

#include <functional>
#include <string>

#include "run/results.hpp"

namespace vorn_test::detail {

// Told the result of a test that ended its thread (pthread_exit), before the
// thread's unwinding goes on.
using ThreadEnded = std::function<void(TestResult)>;

// Runs entry with its output captured (when capture is on) and turns what
// happened into its result, expected failures included.
[[nodiscard]] TestResult execute_test(const TestEntry& entry, bool capture,
                                      const ThreadEnded& thread_ended);

// The result of a test whose failure ended it where it stood (a check that
// cannot unwind), with capture off: expected failures included.
[[nodiscard]] TestResult failed_where_it_stood(const TestEntry& entry, std::string failure);

}  // namespace vorn_test::detail
