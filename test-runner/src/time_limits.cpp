/*
 * Parses a "warn,critical" pair of millisecond limits and applies it to finished results, flagging
 * slow tests and failing passed ones that exceed the critical limit.
 */
#include "time_limits.hpp"

#include <cstdio>

#include "text_number.hpp"

namespace vorn_test::detail {

std::optional<TimeLimits> parse_time_limits(const char* value) {
  // With no setting, TimeLimits's default limits apply.
  if (value == nullptr) return TimeLimits{};
  const std::string_view text = value;
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto warn = parse_unsigned(text.substr(0, comma));
  const auto critical = parse_unsigned(text.substr(comma + 1));
  // Example: "500,2000" is accepted, while "0,5", "3000,2000", "500" or a critical limit above
  // 1,000,000,000 ms are rejected.
  if (!warn || !critical || *warn == 0 || *warn > *critical || *critical > 1'000'000'000) {
    return std::nullopt;
  }
  return TimeLimits{std::chrono::milliseconds(*warn), std::chrono::milliseconds(*critical)};
}

void apply_time_limits(TestResult& result, const TimeLimits& limits) {
  if (result.status == Status::ignored) return;
  result.over_warn_limit = result.duration > limits.warn;
  // Only a passing test is turned into a failure, so a test that already failed keeps its own
  // message.
  if (result.status != Status::passed || result.duration <= limits.critical) return;
  char text[128];
  std::snprintf(text, sizeof text, "test ran for %.3fs, over its critical time limit of %lld ms",
                std::chrono::duration<double>(result.duration).count(),
                static_cast<long long>(limits.critical.count()));
  result.status = Status::failed;
  result.message = text;
  result.output += result.message + "\n";
}

}  // namespace vorn_test::detail
