/*
 * Parses the --ensure-time value into warn and critical limits in milliseconds, and gives the
 * defaults when no value is set.
 */
#include "run/time_limits.hpp"

#include <cstdio>

#include "platform/text_number.hpp"

namespace vorn_test::detail {

std::optional<TimeLimits> parse_time_limits(const char* value) {
  if (value == nullptr) return TimeLimits{};
  const std::string_view text = value;
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto warn = parse_unsigned(text.substr(0, comma));
  const auto critical = parse_unsigned(text.substr(comma + 1));
  // For example, "50,100" gives 50 ms and 100 ms, and "10,10" is accepted. "0,10", "200,100" and a
  // value without a comma all give nullopt.
  if (!warn || !critical || *warn == 0 || *warn > *critical || *critical > 1'000'000'000) {
    return std::nullopt;
  }
  return TimeLimits{std::chrono::milliseconds(*warn), std::chrono::milliseconds(*critical)};
}

}  // namespace vorn_test::detail
