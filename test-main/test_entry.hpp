// The module's test entry and its test table.
#pragma once

#include <span>

#include "vorn_test/vorn_test.hpp"

namespace vorn_elf {

namespace tests {
// The module's unit tests, in ascending name order.
[[nodiscard]] std::span<const vorn_test::TestEntry* const> table() noexcept;
}  // namespace tests

// Hands the test table and the process arguments to the runner.
void main();

}  // namespace vorn_elf
