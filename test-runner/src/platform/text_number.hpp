// Decimal numbers in text, as the command line and the environment give them.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace vorn_test::detail {

// An unsigned decimal with an optional leading '+'; on failure the number
// parser's message ("cannot parse integer from empty string", "invalid digit
// found in string" or "number too large to fit in target type").
[[nodiscard]] std::expected<std::uint64_t, std::string_view> parse_unsigned(
    std::string_view text) noexcept;

}  // namespace vorn_test::detail
