// The runner's side of process mode: one test in a child process of the
// runner's own executable, and what the child's end means.
#pragma once

#include <chrono>
#include <optional>

#include "run/results.hpp"

namespace vorn_test::detail {

struct ChildRunOptions {
  bool capture = true;
  // --ensure-time: a child still running past it is killed.
  std::optional<std::chrono::milliseconds> critical_limit;
};

// Whether entry must run in a child whatever the mode: a death test.
[[nodiscard]] bool needs_own_process(const TestEntry& entry) noexcept;

// Runs entry in a child and waits for it. With capture on, everything the
// child writes to descriptors 1 and 2 is the test's output.
[[nodiscard]] TestResult execute_in_child(const TestEntry& entry, const ChildRunOptions& options);

}  // namespace vorn_test::detail
