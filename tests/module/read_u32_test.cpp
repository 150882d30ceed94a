// read_u32: little-endian words, and reads outside the image.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_elf::ElfError;
using Bytes = std::vector<std::uint8_t>;

// The bytes 78 56 34 12 read at offset 0 give 0x12345678, because the first byte is the least
// significant.
TEST(ReadU32, ReadsLittleEndianWord) {
  const Bytes image{0x78, 0x56, 0x34, 0x12};
  auto word = vorn_elf::read_u32(image, 0);
  ASSERT_TRUE(word);
  EXPECT_EQ(*word, 0x12345678u);
}

// An image of size bytes, each 0xaa, and an offset at which a 4-byte read does not fit.
struct OutsideRead {
  std::size_t size;
  std::uint64_t offset;

  friend void PrintTo(const OutsideRead& c, std::ostream* out) {
    *out << "size " << c.size << " offset " << c.offset;
  }
};

class ReadU32 : public testing::TestWithParam<OutsideRead> {};

TEST_P(ReadU32, FailsWithOutsideSection) {
  const Bytes image(GetParam().size, 0xaa);
  auto word = vorn_elf::read_u32(image, GetParam().offset);
  ASSERT_FALSE(word);
  EXPECT_EQ(vorn_elf::debug_string(word.error()), "Link(\"relocation outside section\")");
}

// The cases cover a read one byte short, empty and short images, and a read ending past the end.
// They also cover offsets near UINT64_MAX, where offset plus 4 wraps to 0, 1 or 3; every one must
// fail rather than wrap.
INSTANTIATE_TEST_SUITE_P(Cases, ReadU32,
                         testing::Values(OutsideRead{4, 1}, OutsideRead{0, 0}, OutsideRead{1, 0},
                                         OutsideRead{3, 0}, OutsideRead{3, 1}, OutsideRead{8, 5},
                                         OutsideRead{4, 0xfffffffffffffffc},
                                         OutsideRead{4, 0xfffffffffffffffd},
                                         OutsideRead{4, UINT64_MAX}));

}  // namespace
