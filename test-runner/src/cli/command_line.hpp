// The command line: options, name filters, refusals and help.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cli/settings.hpp"

namespace vorn_test::detail {

// A report format as the command line knows it.
struct FormatName {
  std::string_view name;
  bool experimental;
  std::string_view description;  // for the help, e.g. "one line per test (default)"
};

// What the command line is read against.
struct CommandLineContext {
  bool experimental_build = false;      // the experimental-features switch is accepted
  std::span<const FormatName> formats;  // in the order the help lists them
};

struct CommandLine {
  bool help = false;
  RunSettings settings;
  bool logfile_warning = false;
};

// Sorts args (the program name first) into settings, in the order of the
// refusal steps; the error is a refusal without "error: ". Arguments must
// already be valid UTF-8.
[[nodiscard]] std::expected<CommandLine, std::string> parse_command_line(
    std::span<const char* const> args, const CommandLineContext& context);

// The help text for the program name (args[0], or "..." when absent).
[[nodiscard]] std::string help_text(std::string_view program, std::span<const FormatName> formats);

// "argument for --format must be pretty, terse, json or junit (was {})"
// with the names of formats.
[[nodiscard]] std::string format_refusal(std::span<const FormatName> formats,
                                         std::string_view given);

}  // namespace vorn_test::detail
