/*
 * Default --list output: one "name: test" line per selected entry, a blank line when at least one
 * was listed, then a count line that always reports zero benchmarks.
 */
#include <string>

#include "report/report.hpp"

namespace vorn_test::detail {
namespace {

// Adds a plural s except for one, e.g. 1 gives "1 test" and 3 gives "3 tests".
std::string count_of(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace

void Reporter::write_list_lines(const Selection& selection) {
  for (const SelectedTest& test : selection.tests) {
    write(std::string(test.entry->name) + ": test\n");
  }
}

void Reporter::list(const Selection& selection) {
  write_list_lines(selection);
  if (!selection.tests.empty()) write("\n");
  write(count_of(selection.tests.size(), "test") + ", " + count_of(0, "benchmark") + "\n");
}

}  // namespace vorn_test::detail
