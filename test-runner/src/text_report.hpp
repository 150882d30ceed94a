// The human-readable reports: pretty (a line per test) and terse (a
// character per test). They share the run-start lines, sections and summary.
#pragma once

#include <memory>
#include <optional>

#include "console.hpp"
#include "report.hpp"
#include "terminal_colour.hpp"

namespace vorn_test::detail {

struct TextReportOptions {
  std::optional<TerminalColours> colours;  // nullopt: no colour
  std::size_t threads = 1;
  bool show_output = false;
  bool report_time = false;
};

[[nodiscard]] std::unique_ptr<Reporter> make_pretty_report(Console& console,
                                                           TextReportOptions options);
[[nodiscard]] std::unique_ptr<Reporter> make_terse_report(Console& console,
                                                          TextReportOptions options);

}  // namespace vorn_test::detail
