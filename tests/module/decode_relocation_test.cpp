// decode_relocation: worked cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/relocation_model.hpp"
#include "support/relocation_types.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace vorn_elf;
using test_support::defined_types;
using test_support::type_label;
using test_support::undefined_types;

// One decode_relocation call and its outcome. value is compared only when message is empty;
// otherwise the call must fail with a Link error carrying message.
struct DecodeCase {
  const char* name;
  Bytes image;
  std::uint64_t offset;
  std::uint32_t type;
  std::uint32_t base;
  std::uint64_t value;  // when message is empty
  std::string message;

  friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }
};

// Lays a 32-bit word out lowest byte first, so 0xfff1f000 becomes the bytes 00 f0 f1 ff.
Bytes word_bytes(std::uint32_t word) {
  Bytes bytes(4);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return bytes;
}

// Expected values follow from the stored bits. RELOC_16_S3 reads 0xffff back as 0xffff * 8 =
// 0x7fff8. RELOC_16_IMAGE_S2 reads {0x00, 0x10}, the half 0x1000, as 0x1000 * 4 + 0x4c000 =
// 0x50000. double_top_offset puts an 8-byte field at UINT64_MAX - 7, where offset plus 8 wraps to
// 0, and still expects a failure. image_half_top expects 0x3fffc + 0xffffffff = 0x10003fffb, with
// no wrap to 32 bits.
std::vector<DecodeCase> decode_cases() {
  const std::string outside = "relocation outside section";
  // all serves both as an offset far past any image and as the 64-bit value of eight 0xff bytes.
  const std::uint64_t all = UINT64_MAX;
  return {
      {"none_anywhere", {}, all, RELOC_NONE, 0, 0, {}},
      {"byte", {1, 2, 0xab}, 2, RELOC_8, 0, 0xab, {}},
      {"byte_outside", {1, 2, 3}, 3, RELOC_8, 0, 0, outside},
      {"half", {0xff, 0xff, 3, 4}, 0, RELOC_16, 0, 0xffff, {}},
      {"half_outside", {1, 2, 3, 4}, 3, RELOC_16, 0, 0, outside},
      {"s3_scaled", {0xff, 0xff}, 0, RELOC_16_S3, 0, 0x7fff8, {}},
      {"s5_scaled", {0xff, 0xff}, 0, RELOC_16_S5, 0, 0x1fffe0, {}},
      {"double", Bytes(8, 0xff), 0, RELOC_64, 0, all, {}},
      {"double_top_offset", Bytes(8, 0), all - 7, RELOC_64, 0, 0, outside},
      {"r20_ignores_upper", word_bytes(0xfffabcde), 0, RELOC_20, 0, 0xabcde, {}},
      {"r19_example", word_bytes(0xfff94048), 0, RELOC_19_S2, 0x4c000, 0x50120, {}},
      {"r18_max", word_bytes(0xffffffff), 0, RELOC_18_S2, 0, 0xffffc, {}},
      {"r21_outside", word_bytes(0), 1, RELOC_21, 0, 0, outside},
      {"image_half", {0x00, 0x10}, 0, RELOC_16_IMAGE_S2, 0x4c000, 0x50000, {}},
      {"image_half_top", {0xff, 0xff}, 0, RELOC_16_IMAGE_S2, 0xffffffff, 0x10003fffb, {}},
      {"run_example", word_bytes(0xfff1f000), 0, RELOC_RUN, 0x4c000, 0x50000, {}},
      {"run_split", word_bytes(0x123f5fff), 0, RELOC_RUN, 0x4c000, 0x8bffc, {}},
      // 0x4c004 was stored at base 0x4c001 as 0: the low bits of 3 are gone.
      {"run_odd_base", word_bytes(0xfff0f000), 0, RELOC_RUN, 0x4c001, 0x4c001, {}},
      {"run_outside", word_bytes(0), 4, RELOC_RUN, 0, 0, outside},
  };
}

class DecodeRelocation : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRelocation, ReadsFieldOrFails) {
  const DecodeCase& c = GetParam();
  auto decoded = decode_relocation(c.image, c.offset, c.type, c.base);
  if (c.message.empty()) {
    ASSERT_TRUE(decoded) << debug_string(decoded.error());
    EXPECT_EQ(*decoded, c.value);
  } else {
    ASSERT_FALSE(decoded);
    // The debug form wraps the message as Link("..."). None of the messages here need escaping, so
    // plain concatenation gives the expected text.
    EXPECT_EQ(debug_string(decoded.error()), "Link(\"" + c.message + "\")");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeRelocation, testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
