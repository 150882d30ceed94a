// The same five tests on GoogleTest, for comparison.
#include <gtest/gtest.h>

#include <vector>
#include <vorn_elf/vorn_elf.hpp>

namespace image {
using namespace vorn_elf;
using Bytes = std::vector<std::uint8_t>;

// 0x4c0dc rounded up to a multiple of 16 is 0x4c0e0; ASSERT_TRUE ends the test before the
// dereference if alignment fails.
TEST(Image, AlignsUp) {
  auto aligned = align_address(0x4c0dc, 16);
  ASSERT_TRUE(aligned.has_value()) << aligned.error();
  EXPECT_EQ(*aligned, 0x4c0e0u);
}

// 3 is not a power of two, so align_address fails and the test compares the debug text of its
// error.
TEST(Image, RefusesOddAlignment) {
  EXPECT_EQ(debug_string(align_address(16, 3).error()),
            R"(Link("non-power-of-two section alignment"))");
}

// GoogleTest builds a fresh fixture for each TEST_F, so every test starts from these four bytes.
class Word : public testing::Test {
 protected:
  Bytes bytes{0x00, 0x00, 0xf0, 0xff};
};

// Only the low 20 bits of the little-endian word change: 0xabcde lands as de, bc and a low nibble
// a in byte 2, which keeps its high nibble f, and byte 3 stays ff.
TEST_F(Word, PatchesOnlyTheField) {
  auto patched = apply_relocation(bytes, 0, RELOC_20, 0xabcde, 0);
  ASSERT_TRUE(patched.has_value()) << patched.error();
  EXPECT_EQ(bytes, (Bytes{0xde, 0xbc, 0xfa, 0xff}));
}

// Offset 2 leaves two bytes for a four-byte word, so the relocation fails and the bytes must be
// untouched.
TEST_F(Word, FailureLeavesBytesAlone) {
  EXPECT_FALSE(apply_relocation(bytes, 2, RELOC_32, 1, 0).has_value());
  EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0xf0, 0xff}));
}

struct Alignment {
  const char* label;
  std::uint32_t address, aligned;
};

class Aligns : public testing::TestWithParam<Alignment> {};

TEST_P(Aligns, ToSixteen) {
  auto aligned = align_address(GetParam().address, 16);
  ASSERT_TRUE(aligned.has_value()) << aligned.error();
  EXPECT_EQ(*aligned, GetParam().aligned);
}

// The lambda names each instance by its label, giving Image/Aligns.ToSixteen/below and
// Image/Aligns.ToSixteen/on.
INSTANTIATE_TEST_SUITE_P(Image, Aligns,
                         testing::Values(Alignment{"below", 0x4c0dc, 0x4c0e0},
                                         Alignment{"on", 0x4c0e0, 0x4c0e0}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace image
