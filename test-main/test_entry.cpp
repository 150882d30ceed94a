#include "test_entry.hpp"

namespace vorn_elf {

void main() { vorn_test::test_main_static(tests::table()); }

}  // namespace vorn_elf
