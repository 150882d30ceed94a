// The command line: options, name filters, refusals and help.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "settings.hpp"

namespace vorn_test::detail {

// Looks up an environment variable; null when unset.
using Environment = std::function<const char*(const char*)>;

[[nodiscard]] Environment process_environment();

struct CommandLine {
  enum class Action { run, help, refuse };
  Action action = Action::run;
  RunSettings settings;
  std::string refusal;  // without "error: "
  bool logfile_warning = false;
};

// Sorts args (the program name first) into settings, in the order of the
// refusal steps. Arguments must already be valid UTF-8.
[[nodiscard]] CommandLine parse_command_line(std::span<const char* const> args,
                                             const Environment& environment);

// The help text for the program name (args[0], or "..." when absent).
[[nodiscard]] std::string help_text(std::string_view program);

// Parses an unsigned decimal with an optional leading '+'; on failure the
// error text of the number parser.
struct ParsedNumber {
  std::uint64_t value = 0;
  std::string_view error;  // empty on success
};
[[nodiscard]] ParsedNumber parse_unsigned(std::string_view text) noexcept;

}  // namespace vorn_test::detail
