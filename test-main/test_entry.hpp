// The module's test entry.
#pragma once

namespace vorn_elf {

// Hands the module's registered unit tests, in ascending name order, and the
// process arguments to the runner.
void main();

}  // namespace vorn_elf
