/*
 * Checks and repairs UTF-8 by walking the text one sequence at a time. A shared helper gives each
 * sequence's length. Validation stops at the first ill-formed one, and the lossy form swaps each
 * maximal ill-formed prefix for a single U+FFFD.
 */
#include "platform/utf8.hpp"

#include <cstdint>

namespace vorn_test::detail {
namespace {

// Length of the well-formed sequence at the front of text, or 0; on 0,
// *maximal is the length of its longest well-formed prefix (at least 1).
std::size_t sequence_length(std::string_view text, std::size_t* maximal) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  *maximal = 1;
  const std::size_t length = utf8_sequence_length(static_cast<char>(lead));
  if (length == 0) return 0;
  // The first continuation byte has a narrower range after some lead bytes, which rejects overlong
  // forms, surrogates and values above U+10FFFF. Later continuation bytes take 0x80 to 0xBF; for
  // example, E0 80 fails here with maximal 1.
  std::uint8_t low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
  std::uint8_t high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const std::uint8_t next = byte(i);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xbf;
    *maximal = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t maximal = 0;
  while (!text.empty()) {
    const std::size_t length = sequence_length(text, &maximal);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t maximal = 0;
  while (!text.empty()) {
    const std::size_t length = sequence_length(text, &maximal);
    if (length == 0) {
      out += replacement_character;
      // Skips the whole maximal prefix, so a truncated E2 82 followed by 'A' becomes one U+FFFD
      // then 'A': 82 passes and sets maximal to 2, then 0x41 fails.
      text.remove_prefix(maximal);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace vorn_test::detail
