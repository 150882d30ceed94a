/*
 * Parses an unsigned decimal into a 64-bit value by hand, one digit at a time, and on failure
 * returns one of three fixed messages instead of a value.
 */
#include "platform/text_number.hpp"

namespace vorn_test::detail {

std::expected<std::uint64_t, std::string_view> parse_unsigned(std::string_view text) noexcept {
  constexpr std::string_view invalid_digit = "invalid digit found in string";
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty()) return std::unexpected(invalid_digit);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::unexpected(invalid_digit);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The check comes before the multiply, so nothing wraps: with value 1844674407370955161, digit
    // 5 gives exactly UINT64_MAX and digit 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::unexpected("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace vorn_test::detail
