// Tests for the timeline to show: two that pass, one that fails as it is
// expected to, so that its failure record is shown and the run passes.
#include <cstdint>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"
#include "vorn_test/test.hpp"

namespace example {

VORN_TEST(aligns_up) {
  vorn_test::check_eq(vorn_test::must_succeed(vorn_elf::align(std::uint64_t{5}, 4)),
                      std::uint64_t{8});
}

VORN_TEST(aligns_down_fails, vorn_test::expect_failure()) {
  vorn_test::check_eq(vorn_test::must_succeed(vorn_elf::align(std::uint64_t{5}, 4)),
                      std::uint64_t{4});
}

VORN_TEST(keeps_aligned) {
  vorn_test::check_eq(vorn_test::must_succeed(vorn_elf::align(std::uint64_t{8}, 4)),
                      std::uint64_t{8});
}

}  // namespace example
