// The machine-readable reports: JSON Lines and JUnit XML.
#pragma once

#include <memory>
#include <string>

#include "console.hpp"
#include "report.hpp"
#include "selection.hpp"

namespace vorn_test::detail {

[[nodiscard]] std::unique_ptr<Reporter> make_json_report(Console& console, bool show_output);

// One document at the end of the run; suite_name names the testsuite.
[[nodiscard]] std::unique_ptr<Reporter> make_junit_report(Console& console, std::string suite_name);

// --list --format json: an event per entry, then the counts.
void write_json_list(const Selection& selection, Console& console);

}  // namespace vorn_test::detail
