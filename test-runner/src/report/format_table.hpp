// The report formats: one row each, read by the command line, its help and
// refusals, and by the runner that makes the report.
#pragma once

#include <cstdint>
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
#include "run/run_plan.hpp"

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

// What a format writes: a report for people, or a document for tools, which
// needs captured output and may be named in VORN_TEST_OUTPUT.
enum class Document : std::uint8_t {
  none,
  stream,  // continued by each pass of a repeated run (JSON Lines)
  whole,   // one document a run: a repeated run writes it to a file a pass
};

struct FormatRow {
  FormatName name;
  Document document;
  ReporterFactory make;
};

[[nodiscard]] std::span<const FormatRow> format_rows() noexcept;
[[nodiscard]] std::span<const FormatName> format_names() noexcept;

// The row of a name the command line accepted.
[[nodiscard]] const FormatRow& format_row(std::string_view name) noexcept;

// The formats that write a document for tools, in table order.
[[nodiscard]] std::span<const MachineFormat> machine_formats() noexcept;

}  // namespace vorn_test::detail
