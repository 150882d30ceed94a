// The report formats' names as the help and the refusals list them, taken
// from the format table.
#pragma once

#include <string>

#include "report/format_table.hpp"

namespace test_support {

// "pretty|terse|json|junit"
inline std::string format_alternatives() {
  std::string text;
  for (const auto& format : vorn_test::detail::format_names())
    text += (text.empty() ? "" : "|") + std::string(format.name);
  return text;
}

// "pretty, terse, json or junit"
inline std::string format_choice() {
  const auto names = vorn_test::detail::format_names();
  std::string text;
  for (std::size_t at = 0; at < names.size(); ++at) {
    if (at > 0) text += at + 1 == names.size() ? " or " : ", ";
    text += names[at].name;
  }
  return text;
}

}  // namespace test_support
