#include "time_limits.hpp"

#include <cstdio>

#include "command_line.hpp"

namespace vorn_test::detail {

std::optional<TimeLimits> parse_time_limits(const char* value) {
  if (value == nullptr) return TimeLimits{};
  const std::string_view text = value;
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const ParsedNumber warn = parse_unsigned(text.substr(0, comma));
  const ParsedNumber critical = parse_unsigned(text.substr(comma + 1));
  if (!warn.error.empty() || !critical.error.empty() || warn.value == 0 ||
      warn.value > critical.value || critical.value > 1'000'000'000) {
    return std::nullopt;
  }
  return TimeLimits{std::chrono::milliseconds(warn.value),
                    std::chrono::milliseconds(critical.value)};
}

void apply_time_limits(TestResult& result, const TimeLimits& limits) {
  if (result.status == Status::ignored) return;
  result.over_warn_limit = result.duration > limits.warn;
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
