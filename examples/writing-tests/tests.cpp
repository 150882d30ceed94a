// Five tests of vorn_elf on vorn_test, against the installed package.
#include <vector>
#include <vorn_elf/vorn_elf.hpp>
#include <vorn_test/test.hpp>

namespace image {
using namespace vorn_elf;
using namespace vorn_test;
using Bytes = std::vector<std::uint8_t>;

// Same numbers as the GoogleTest version: 0x4c0dc rounds up to 0x4c0e0, and must_succeed yields
// that value in one step instead of ASSERT_TRUE plus a dereference.
VORN_TEST(aligns_up) { expect_eq(must_succeed(align_address(0x4c0dc, 16)), 0x4c0e0u); }

VORN_TEST(refuses_odd_alignment) {
  VORN_EXPECT_EQ(debug_string(align_address(16, 3).error()),
                 R"(Link("non-power-of-two section alignment"))");
}

struct Word {
  Bytes bytes{0x00, 0x00, 0xf0, 0xff};
};

// As in the GoogleTest version, only the low 20 bits of the little-endian word change, so byte 3
// and the high nibble of byte 2 keep their ff and f.
VORN_TEST_F(Word, patches_only_the_field) {
  must_succeed(apply_relocation(bytes, 0, RELOC_20, 0xabcde, 0));
  expect_eq(bytes, Bytes{0xde, 0xbc, 0xfa, 0xff});
}

// Offset 2 in four bytes leaves room for half a word, so the apply fails and the bytes stay as
// they were.
VORN_TEST_F(Word, failure_leaves_bytes_alone) {
  VORN_EXPECT(!apply_relocation(bytes, 2, RELOC_32, 1, 0));
  expect_eq(bytes, Bytes{0x00, 0x00, 0xf0, 0xff});
}

struct Alignment {
  std::string_view label;
  std::uint32_t address, aligned;
};
constexpr Alignment alignments[] = {{"below", 0x4c0dc, 0x4c0e0}, {"on", 0x4c0e0, 0x4c0e0}};

// Runs once per element of alignments, "below" and "on", with row bound to that element.
VORN_TEST_CASES(aligns, alignments, row) {
  VORN_CAPTURE(row.address);
  expect_eq(must_succeed(align_address(row.address, 16)), row.aligned);
}

}  // namespace image
