// Tests registered with VORN_TEST, run by the supplied main.
#include <cstdint>

#include "vorn_elf/vorn_elf.hpp"
#include "vorn_test/test.hpp"

namespace example {

VORN_TEST(aligns_up) {
  vorn_test::check_eq(vorn_test::must_succeed(vorn_elf::align(5, 4)), std::uint64_t{8});
}

VORN_TEST(on_hardware, vorn_test::ignore("needs a Korvane board")) {}

}  // namespace example
