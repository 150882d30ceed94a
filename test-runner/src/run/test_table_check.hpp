// The test table is the runner's input: names that would corrupt a report
// or the list are refused.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Every name non-empty, valid UTF-8, free of control characters and unique;
// else the refusal's message.
[[nodiscard]] std::expected<void, std::string> check_test_table(
    std::span<const TestEntry* const> tests);

// What is wrong with a part of a name (a generated row's label): "is not
// valid UTF-8: `...`", "has a control character: `...`" with the part shown
// safely, or empty when nothing is.
[[nodiscard]] std::string name_part_fault(std::string_view part);

}  // namespace vorn_test::detail
