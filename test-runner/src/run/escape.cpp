/*
 * Appends text to out with escapes: newline, carriage return, tab and NUL get letter escapes,
 * other control bytes and 0x7f become \xNN in lowercase hex, and with a quote given, backslash and
 * the quote get a backslash.
 */
#include "run/escape.hpp"

namespace vorn_test::detail {

void append_escaped(std::string& out, std::string_view text, char quote) {
  constexpr char digits[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    // With quote '\0', backslash and quote characters are copied bare.
    if (quote != '\0' && (c == '\\' || c == quote)) {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 0xf];
    } else {
      out += c;
    }
  }
}

}  // namespace vorn_test::detail
