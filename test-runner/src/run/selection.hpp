// Which table entries a run or a list takes.
#pragma once

#include <span>
#include <vector>

#include "cli/settings.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

struct SelectedTest {
  const TestEntry* entry;
  bool ignored;  // after --ignored / --include-ignored
};

struct Selection {
  std::vector<SelectedTest> tests;  // in table order
  std::size_t filtered_out = 0;
  // The test engine's filter matches no entry of the whole table (before
  // sharding and the command line's filters).
  bool required_filter_selects_none = false;
};

[[nodiscard]] Selection select_tests(std::span<const TestEntry* const> table,
                                     const RunSettings& settings);

}  // namespace vorn_test::detail
