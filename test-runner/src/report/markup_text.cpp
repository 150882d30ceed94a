/*
 * Escapes text for JSON and XML output; both functions first pass the text through lossy_utf8,
 * then walk it byte by byte, so multi-byte UTF-8 sequences are copied unchanged except for the XML
 * noncharacters.
 */
#include "report/markup_text.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.hpp"

namespace vorn_test::detail {
namespace {

// U+FFFE and U+FFFF, which XML 1.0 forbids, as UTF-8.
bool is_xml_nonchar(std::string_view text, std::size_t at) {
  // Three bytes must remain before they are read; masking off the lowest bit lets one comparison
  // match both final bytes.
  return text.size() - at >= 3 && static_cast<std::uint8_t>(text[at]) == 0xef &&
         static_cast<std::uint8_t>(text[at + 1]) == 0xbf &&
         (static_cast<std::uint8_t>(text[at + 2]) & 0xfe) == 0xbe;
}

}  // namespace

std::string json_string(std::string_view text) {
  const std::string valid = lossy_utf8(text);
  std::string out = "\"";
  out.reserve(valid.size() + 2);
  for (char c : valid) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string xml_text(std::string_view text, bool attribute) {
  const std::string valid = lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += attribute ? "&quot;" : "\""; continue;
      case '\n': out += attribute ? "&#10;" : "\n"; continue;
      // A carriage return is always written as a reference, even in character data, because XML
      // parsers would otherwise normalise it to a line feed.
      case '\r': out += "&#13;"; continue;
      case '\t': out += attribute ? "&#9;" : "\t"; continue;
      default: break;
    }
    // XML 1.0 allows the remaining control bytes not even as references, so each one becomes
    // U+FFFD.
    if (static_cast<unsigned char>(c) < 0x20) {
      out += replacement_character;
    } else if (is_xml_nonchar(valid, i)) {
      out += replacement_character;
      // Skips the two bytes of the noncharacter that was just replaced.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vorn_test::detail
