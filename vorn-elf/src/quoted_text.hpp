// Quoted form of a text, as the debug form of errors shows it.
#pragma once

#include <string>
#include <string_view>

namespace vorn_elf::detail {

// Appends '"', text with escapes, '"'.
void append_quoted(std::string& out, std::string_view text);

[[nodiscard]] bool is_printable(char32_t code_point) noexcept;
[[nodiscard]] bool is_grapheme_extend(char32_t code_point) noexcept;

}  // namespace vorn_elf::detail
