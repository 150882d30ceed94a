// Which table entries a run or a list takes.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cli/settings.hpp"
#include "vorn_test/events.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

using SelectedTest = vorn_test::SelectedTest;

struct Selection {
  std::vector<SelectedTest> tests;  // in table order
  std::size_t filtered_out = 0;
  // The test engine's filter matches no entry of the whole table (before
  // sharding and the command line's filters).
  bool required_filter_selects_none = false;
};

[[nodiscard]] Selection select_tests(std::span<const TestEntry* const> table,
                                     const RunSettings& settings);

// The refusal of a selection whose test engine's filter matches no test of
// the table of table_size tests.
[[nodiscard]] std::expected<void, std::string> check_selection(const Selection& selection,
                                                               const RunSettings& settings,
                                                               std::size_t table_size);

}  // namespace vorn_test::detail
