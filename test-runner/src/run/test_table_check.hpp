// The test table is the runner's input: names that would corrupt a report
// or the list are refused.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Every name non-empty, valid UTF-8, free of control characters and unique;
// else the refusal's message.
[[nodiscard]] std::expected<void, std::string> check_test_table(
    std::span<const TestEntry* const> tests);

}  // namespace vorn_test::detail
