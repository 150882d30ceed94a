/*
 * Lists the selected tests without running them. Each name first goes to the log, and a failed log
 * write returns its errno before anything reaches the console. The console then gets either the
 * JSON list or one "name: test" line per test, and every format but terse adds the counts.
 */
#include "list_mode.hpp"

#include <string>

#include "machine_report.hpp"

namespace vorn_test::detail {
namespace {

std::string count_of(std::size_t count, std::string_view noun) {
  // count_of(1, "test") gives "1 test"; count_of(0, "benchmark") gives "0 benchmarks".
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace

int write_list(const Selection& selection, Format format, Console& console, LogFile& log) {
  for (const SelectedTest& test : selection.tests) {
    if (int error = log.write_line("test " + std::string(test.entry->name))) return error;
  }
  if (format == Format::json) {
    write_json_list(selection, console);
    return 0;
  }
  for (const SelectedTest& test : selection.tests) {
    console.write(std::string(test.entry->name) + ": test\n");
  }
  if (format != Format::terse) {
    // With no tests the blank line is skipped, so only "0 tests, 0 benchmarks" is written.
    if (!selection.tests.empty()) console.write("\n");
    console.write(count_of(selection.tests.size(), "test") + ", " + count_of(0, "benchmark") +
                  "\n");
  }
  return 0;
}

}  // namespace vorn_test::detail
