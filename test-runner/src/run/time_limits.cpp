#include "run/time_limits.hpp"

#include <cstdio>

#include "platform/duration_text.hpp"
#include "platform/text_number.hpp"

namespace vorn_test::detail {

std::optional<TimeLimits> parse_time_limits(const char* value) {
  if (value == nullptr) return TimeLimits{};
  const std::string_view text = value;
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto warn = parse_unsigned(text.substr(0, comma));
  const auto critical = parse_unsigned(text.substr(comma + 1));
  if (!warn || !critical || *warn == 0 || *warn > *critical || *critical > 1'000'000'000) {
    return std::nullopt;
  }
  return TimeLimits{std::chrono::milliseconds(*warn), std::chrono::milliseconds(*critical)};
}

void apply_time_limits(TestResult& result, const TimeLimits& limits) {
  if (result.status == Status::ignored) return;
  result.over_warn_limit = result.duration > limits.warn;
  if (result.status != Status::passed || result.duration <= limits.critical) return;
  result.status = Status::failed;
  result.message = "test ran for " + seconds_text(result.duration, 3) +
                   "s, over its critical time limit of " + std::to_string(limits.critical.count()) +
                   " ms";
  result.output += result.message + "\n";
}

}  // namespace vorn_test::detail
