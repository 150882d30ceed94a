// UTF-8 validation and lossy conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn_test::detail {

// U+FFFD REPLACEMENT CHARACTER, which stands for ill-formed sequences.
inline constexpr std::string_view replacement_character = "\xef\xbf\xbd";

// The length of the sequence that lead begins: 1 to 4, or 0 for a byte that
// begins no well-formed sequence.
[[nodiscard]] constexpr std::size_t utf8_sequence_length(char lead) noexcept {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  if (byte >= 0xc2 && byte <= 0xdf) return 2;
  if (byte >= 0xe0 && byte <= 0xef) return 3;
  if (byte >= 0xf0 && byte <= 0xf4) return 4;
  return 0;
}

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// text with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view text);

}  // namespace vorn_test::detail
