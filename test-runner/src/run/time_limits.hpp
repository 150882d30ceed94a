// --ensure-time: warn and critical limits on a test's duration.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "run/results.hpp"

namespace vorn_test::detail {

struct TimeLimits {
  std::chrono::milliseconds warn{50};
  std::chrono::milliseconds critical{100};
};

// "WARN_MS,CRITICAL_MS"; null gives the defaults. nullopt on a bad value.
[[nodiscard]] std::optional<TimeLimits> parse_time_limits(const char* value);

// Marks a test over its warn limit and fails a passing one over its
// critical limit.
void apply_time_limits(TestResult& result, const TimeLimits& limits);

}  // namespace vorn_test::detail
