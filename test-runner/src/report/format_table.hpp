// The report formats: one row each, read by the command line, its help and
// refusals, and by the runner that makes the report.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.hpp"
#include "platform/console.hpp"
#include "platform/terminal_colour.hpp"
#include "report/report.hpp"

namespace vorn_test::detail {

// What a format is made with.
struct ReportContext {
  Console& console;
  const RunSettings& settings;
  std::size_t threads = 1;
  std::string_view suite_name;  // the executable's name
  std::function<std::optional<TerminalColours>()> colours;
};

using ReporterFactory = std::unique_ptr<Reporter> (*)(const ReportContext& context);

struct FormatRow {
  FormatName name;
  bool machine;  // a document for tools rather than people
  ReporterFactory make;
};

[[nodiscard]] std::span<const FormatRow> format_rows() noexcept;
[[nodiscard]] std::span<const FormatName> format_names() noexcept;

// The row of a name the command line accepted.
[[nodiscard]] const FormatRow& format_row(std::string_view name) noexcept;

// The machine formats' names, in table order.
[[nodiscard]] std::span<const std::string_view> machine_format_names() noexcept;

}  // namespace vorn_test::detail
