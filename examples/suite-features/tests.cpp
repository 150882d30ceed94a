// A suite beyond single tests, on the supplied main.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"
#include "vorn_test/test.hpp"

namespace example {

using vorn_test::check;
using vorn_test::check_eq;
using vorn_test::must_succeed;

// The image the tests here share. It is null until the run's setup allocates it and freed by the
// teardown, and run_relocation dereferences it, so it depends on that setup having run first.
std::vector<std::uint8_t>* image = nullptr;

// Sixteen zero bytes, enough for the four-byte word run_relocation patches at offset 4.
VORN_TEST_SETUP(make_image) { image = new std::vector<std::uint8_t>(16, 0); }
VORN_TEST_TEARDOWN(drop_image) { delete image; }

using alignments = vorn_test::types<std::uint32_t, std::uint64_t>;

// Instantiated once per type in alignments, with TestType naming the current one; 5 aligned to 4
// rounds up to 8 in both widths.
VORN_TEST_TYPED(aligns_up, alignments) {
  check_eq(must_succeed(vorn_elf::align(TestType{5}, 4)), std::uint64_t{8});
}

struct Target {
  std::string label;
  std::uint64_t value;
};

std::vector<Target> targets() {
  std::vector<Target> rows;
  for (std::uint64_t value : {0x50000u, 0x60000u}) {
    char label[16];
    // Formats the value in lowercase hex after "at_", so 0x50000 gives "at_50000", which fits the
    // 16-byte buffer with room to spare.
    std::snprintf(label, sizeof label, "at_%llx", static_cast<unsigned long long>(value));
    rows.push_back({label, value});
  }
  return rows;
}

// One test per row of targets(). Each writes row.value at offset 4 with base 0x4c000 and decodes
// it back, so both rows reuse and overwrite the same shared word.
VORN_TEST_GENERATED(run_relocation, targets, row) {
  must_succeed(vorn_elf::apply_relocation(*image, 4, vorn_elf::RELOC_RUN, row.value, 0x4c000));
  check_eq(must_succeed(vorn_elf::decode_relocation(*image, 4, vorn_elf::RELOC_RUN, 0x4c000)),
           row.value);
}

VORN_TEST(reads, vorn_test::serial()) {
  std::vector<std::uint8_t> bytes(8, 0);
  // Offset 4 in eight bytes reads exactly the last four, while offset 6 leaves only two and must
  // fail.
  VORN_SECTION("inside") { check(vorn_elf::read_u32(bytes, 4).has_value(), "inside"); }
  VORN_SECTION("past the end") { check(!vorn_elf::read_u32(bytes, 6), "past the end"); }
}

constexpr vorn_test::Group board{"board", 1};

VORN_TEST(flashes, board) {}
VORN_TEST(resets, board) {}

}  // namespace example
