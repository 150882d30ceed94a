// Escapes of control characters in the text of shown values and messages.
#pragma once

#include <string>
#include <string_view>

namespace vorn_test::detail {

// Appends text with \n, \r, \t, \0, \\ and \xNN for the other control
// characters; quote (if not '\0') is escaped too.
void append_escaped(std::string& out, std::string_view text, char quote);

}  // namespace vorn_test::detail
