// Escaping text for JSON strings and XML 1.0 documents.
#pragma once

#include <string>
#include <string_view>

namespace vorn_test::detail {

// text as a JSON string literal, quotes included; ill-formed UTF-8 becomes
// U+FFFD and control characters are escaped.
[[nodiscard]] std::string json_string(std::string_view text);

// text for XML character data or an attribute value: markup characters as
// entities, line ends and tabs as character references where attribute is
// set, and characters that XML 1.0 forbids (and ill-formed UTF-8) as U+FFFD.
[[nodiscard]] std::string xml_text(std::string_view text, bool attribute);

}  // namespace vorn_test::detail
