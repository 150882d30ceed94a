#include "quoted_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

namespace vorn_elf::detail {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "unicode_tables.inc"

// upper_bound finds the first range that starts above cp, so only the range before it can hold cp.
// This works only when the tables are sorted by first and their ranges do not overlap.
bool in_ranges(std::span<const CodePointRange> ranges, char32_t cp) noexcept {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One UTF-8 sequence at the front of text; nullopt when it is malformed.
std::optional<Decoded> decode_utf8(std::string_view text) noexcept {
  // text must not be empty; append_quoted only calls this inside its non-empty loop.
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2, cp = lead & 0x1f, min = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, cp = lead & 0x0f, min = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if ((byte & 0xc0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte & 0x3f);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF and
  // UTF-16 surrogates.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
  return Decoded{cp, length};
}

void append_hex(std::string& out, std::uint32_t number) {
  char digits[8];
  auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), number, 16);
  out.append(digits, end);
}

void append_escaped(std::string& out, char32_t cp) {
  out += "\\u{";
  append_hex(out, cp);
  out += '}';
}

void append_code_point(std::string& out, char32_t cp, std::string_view encoded) {
  switch (cp) {
    case U'"': out += "\\\""; return;
    case U'\\': out += "\\\\"; return;
    case U'\0': out += "\\0"; return;
    case U'\t': out += "\\t"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    default: break;
  }
  if (!is_printable(cp) || (cp >= 0x300 && is_grapheme_extend(cp))) {
    append_escaped(out, cp);
  } else {
    out += encoded;
  }
}

}  // namespace

bool is_printable(char32_t cp) noexcept { return !in_ranges(non_printable_ranges, cp); }

bool is_grapheme_extend(char32_t cp) noexcept { return in_ranges(grapheme_extend_ranges, cp); }

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    if (auto decoded = decode_utf8(text)) {
      append_code_point(out, decoded->code_point, text.substr(0, decoded->length));
      text.remove_prefix(decoded->length);
    } else {
      // A byte that is not UTF-8 shows as \xNN.
      out += "\\x";
      const auto byte = static_cast<std::uint8_t>(text[0]);
      out += "0123456789abcdef"[byte >> 4];
      out += "0123456789abcdef"[byte & 0xf];
      text.remove_prefix(1);
    }
  }
  out += '"';
}

}  // namespace vorn_elf::detail
