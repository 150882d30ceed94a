// Unit tests on the vorn_test runner: two that run and one ignored.
#include <array>
#include <cstdint>

#include "vorn_elf/vorn_elf.hpp"
#include "vorn_test/check.hpp"
#include "vorn_test/runtime.hpp"
#include "vorn_test/vorn_test.hpp"

namespace {

using vorn_test::Outcome;

// align(5, 4) rounds 5 up to the next multiple of 4, which is 8.
Outcome aligns_up() {
  vorn_test::check_eq(vorn_test::must_succeed(vorn_elf::align(5, 4)), std::uint64_t{8});
  return Outcome::success();
}

// The body passes, but its entry carries the ignore flag and reason.
Outcome on_hardware() { return Outcome::success(); }

// Two bytes cannot hold a 32-bit read at offset 0, so read_u32 yields no value.
Outcome refuses_read_past_end() {
  std::array<std::uint8_t, 2> image{};
  vorn_test::check(!vorn_elf::read_u32(image, 0), "read_u32 past the end fails");
  return Outcome::success();
}

constexpr std::string_view file = "examples/common/tests.cpp";
constexpr vorn_test::TestEntry entries[] = {
    {"example::aligns_up", {}, {}, vorn_test::TestKind::unit, {file, 14, 9, 14, 18}, &aligns_up},
    {"example::on_hardware",
     {true, "needs a Korvane board"},
     {},
     vorn_test::TestKind::unit,
     {file, 19, 9, 19, 20},
     &on_hardware},
    {"example::refuses_read_past_end",
     {},
     {},
     vorn_test::TestKind::unit,
     {file, 21, 9, 21, 30},
     &refuses_read_past_end},
};
// test_main_static takes pointers, so each entry is listed by address in declaration order.
constexpr const vorn_test::TestEntry* table[] = {&entries[0], &entries[1], &entries[2]};

}  // namespace

int main(int argc, char** argv) {
  // start takes the command line before test_main_static runs the table.
  vorn_test::start(argc, argv);
  vorn_test::test_main_static(table);
  return 0;
}
