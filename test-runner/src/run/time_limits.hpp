// --ensure-time: warn and critical limits on a test's duration.
#pragma once

#include <chrono>
#include <optional>
#include <string>


namespace vorn_test::detail {

struct TimeLimits {
  std::chrono::milliseconds warn{50};
  std::chrono::milliseconds critical{100};
};

// "WARN_MS,CRITICAL_MS"; null gives the defaults. nullopt on a bad value.
[[nodiscard]] std::optional<TimeLimits> parse_time_limits(const char* value);

}  // namespace vorn_test::detail
