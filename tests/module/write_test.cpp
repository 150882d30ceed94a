// write: the whole range or nothing.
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

// std::get throws if the error is not the Link alternative, so an error of another kind surfaces
// as an exception in the test.
std::string error_text(const ElfError& error) { return std::get<vorn_elf::Link>(error).message; }

struct WriteCase {
  const char* name;
  std::size_t size;
  std::uint64_t offset;
  Bytes bytes;
  bool succeeds;
  Bytes expected;  // the image afterwards

  // Makes gtest print the case name instead of dumping the byte vectors.
  friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
};

class Write : public testing::TestWithParam<WriteCase> {};

TEST_P(Write, StoresWholeRangeOrNothing) {
  const WriteCase& c = GetParam();
  Bytes image(c.size);
  // Fills the image with 0x10 + i (4 bytes give 10 11 12 13), so any byte that is written shows up
  // in the comparison.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x10 + i);
  auto result = vorn_elf::write(image, c.offset, c.bytes);
  EXPECT_EQ(result.has_value(), c.succeeds);
  if (!result) {
    EXPECT_EQ(error_text(result.error()), "relocation outside section");
  }
  // Checked on failure too: a rejected write must leave every byte as it was.
  EXPECT_EQ(image, c.expected);
}

// A write succeeds only when offset plus length is at most the image size: 2 + 2 = 4 fits, 3 + 2 =
// 5 does not. In 64 bits, UINT64_MAX - 1 + 3 wraps to 1, which would fit, yet that case must fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, Write,
    testing::Values(
        WriteCase{"two_at_two", 4, 2, {0xaa, 0xbb}, true, {0x10, 0x11, 0xaa, 0xbb}},
        WriteCase{"two_at_three", 4, 3, {0xaa, 0xbb}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"empty_at_end", 4, 4, {}, true, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"empty_past_end", 4, 5, {}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"empty_into_empty", 0, 0, {}, true, {}},
        WriteCase{"one_at_top", 4, UINT64_MAX, {0xaa}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{
            "wrapping_sum", 4, UINT64_MAX - 1, {0xaa, 0xbb, 0xcc}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"whole_image", 2, 0, {0xaa, 0xbb}, true, {0xaa, 0xbb}},
        WriteCase{"longer_than_image", 2, 0, {1, 2, 3}, false, {0x10, 0x11}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
