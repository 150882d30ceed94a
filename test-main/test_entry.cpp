/*
 * Implements the module's test entry by deferring to vorn_test's registered-test main.
 */
#include "test_entry.hpp"

#include "vorn_test/vorn_test.hpp"

namespace vorn_elf {

void main() { vorn_test::test_main_registered(); }

}  // namespace vorn_elf
