// UTF-8 validation and lossy conversion.
#pragma once

#include <string>
#include <string_view>

namespace vorn_test::detail {

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// text with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view text);

}  // namespace vorn_test::detail
