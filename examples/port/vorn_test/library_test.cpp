// Two tests in a static archive.
#include <vorn_elf/vorn_elf.hpp>
#include <vorn_test/test.hpp>

namespace library {

VORN_TEST(aligns_an_address) {
  vorn_test::check_eq(vorn_test::must_succeed(vorn_elf::align_address(0x4c0dc, 16)), 0x4c0e0u);
}

VORN_TEST(refuses_odd_alignment) {
  vorn_test::check(!vorn_elf::align_address(16, 3), "an odd alignment fails");
}

}  // namespace library
