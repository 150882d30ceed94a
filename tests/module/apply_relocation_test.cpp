// apply_relocation: worked cases and a seeded property test.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "support/relocation_model.hpp"
#include "support/relocation_types.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace vorn_elf;

// Splits a 32-bit word into its four bytes, least significant first: 0x12345678 becomes 78 56 34
// 12. It builds images for the relocations that rewrite part of a word.
Bytes word_bytes(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// One apply_relocation call with its image before and after. The name doubles as the GoogleTest
// parameter name, so it holds only letters, digits and underscores.
struct RelocationCase {
  std::string name;
  Bytes image;
  std::uint64_t offset;
  std::uint32_t type;
  std::uint64_t value;
  std::uint32_t base;
  Bytes expected;       // the image after success
  std::string message;  // non-empty: the call fails with it

  // Labels a case in failure output by its name.
  friend void PrintTo(const RelocationCase& c, std::ostream* out) { *out << c.name; }
};

// Leaves message empty, which marks the case as one that must succeed.
RelocationCase ok(std::string name, Bytes image, std::uint64_t offset, std::uint32_t type,
                  std::uint64_t value, std::uint32_t base, Bytes expected) {
  return {std::move(name), std::move(image), offset, type, value, base, std::move(expected), {}};
}

// Leaves expected empty; for failures the test compares the image with its input instead.
RelocationCase fails(std::string name, Bytes image, std::uint64_t offset, std::uint32_t type,
                     std::uint64_t value, std::uint32_t base, std::string message) {
  return {std::move(name), std::move(image), offset, type, value, base, {}, std::move(message)};
}

// The shared message of the cases whose field lies past the image end.
const std::string outside = "relocation outside section";

// Every undefined type is refused, before the field's place and value are
// looked at.
void add_unknown_cases(std::vector<RelocationCase>& cases) {
  const Bytes four{1, 2, 3, 4};
  const std::uint64_t all = UINT64_MAX;
  for (const std::uint32_t type : test_support::undefined_types()) {
    const std::string number = std::to_string(type);
    const std::string message = "unknown Korvane relocation " + number;
    // Each undefined type gets three cases. The second would fail on both place and value, and the
    // third has no image at all, yet all three expect the same unknown-type message.
    cases.push_back(fails("unknown_" + number, four, 0, type, 0, 0, message));
    cases.push_back(fails("unknown_" + number + "_outside", four, all, type, all, 0, message));
    cases.push_back(fails("unknown_" + number + "_empty_image", {}, 0, type, 0, 0, message));
  }
}

// The _S3, _S4 and _S5 types store the value shifted right by 3, 4 and 5 in a 16-bit field: s3_max
// stores 0x7fff8 >> 3 = 0xffff. A value with low bits set fails with its raw number (0x7fffc), and
// a too-large one with the shifted number (0x80000 >> 3 = 0x10000). Byte cases expect
// unrepresentable even past the image, while half, word and double cases expect relocation outside
// section. half_value_before_offset and r20_too_large_outside show the value is checked before the
// place.
std::vector<RelocationCase> relocation_cases() {
  // For the image-relative types a value below base fails with the raw value (0x4b000), but
  // alignment is judged on the difference. image_half_odd_base fails on 0x4c004 - 0x4c001 = 3 and
  // reports 0x3, while run_odd_base, with the same pair, succeeds and writes a field of 0.
  const Bytes four{1, 2, 3, 4};
  const std::uint64_t all = UINT64_MAX;
  // RELOC_20, RELOC_21, RELOC_18_S2 and RELOC_19_S2 rewrite only the low bits of a word:
  // r19_example stores 0x50120 >> 2 = 0x14048 over 0xfff80000, giving 0xfff94048, without using
  // base. RELOC_16_IMAGE_S2 and RELOC_RUN store (value - base) >> 2, so 0x50000 - 0x4c000 = 0x4000
  // gives 0x1000. RELOC_RUN puts that number's low 12 bits in bits 0-11 and its top 4 bits in bits
  // 16-19, keeping bits 12-15. So run_split turns 0x12345678 with 0xffff into 0x123f5fff.
  std::vector<RelocationCase> cases{
      ok("none_anywhere", {}, 99, RELOC_NONE, all, 7, {}),
      ok("none_keeps_image", four, all, RELOC_NONE, 5, 0, four),
      ok("byte_at_last", four, 3, RELOC_8, 0xff, 0, {1, 2, 3, 0xff}),
      fails("byte_too_large", four, 0, RELOC_8, 0x100, 0,
            "unrepresentable relocation type 1 value 0x100"),
      fails("byte_at_end", four, 4, RELOC_8, 0x12, 0,
            "unrepresentable relocation type 1 value 0x12"),
      fails("byte_empty_image", {}, 0, RELOC_8, 0, 0,
            "unrepresentable relocation type 1 value 0x0"),
      fails("byte_top_offset", four, all, RELOC_8, 1, 0,
            "unrepresentable relocation type 1 value 0x1"),
      ok("half_max", four, 0, RELOC_16, 0xffff, 0, {0xff, 0xff, 3, 4}),
      fails("half_too_large", four, 0, RELOC_16, 0x10000, 0,
            "unrepresentable relocation type 2 value 0x10000"),
      fails("half_at_last_byte", four, 3, RELOC_16, 1, 0, outside),
      fails("half_all_bits", four, 0, RELOC_16, all, 0,
            "unrepresentable relocation type 2 value 0xffffffffffffffff"),
      fails("half_value_before_offset", four, 99, RELOC_16, 0x10000, 0,
            "unrepresentable relocation type 2 value 0x10000"),
      fails("half_top_offset", four, all - 1, RELOC_16, 1, 0, outside),
      ok("s3_max", four, 2, RELOC_16_S3, 0x7fff8, 0, {1, 2, 0xff, 0xff}),
      fails("s3_unaligned", four, 0, RELOC_16_S3, 0x7fffc, 0,
            "unrepresentable relocation type 14 value 0x7fffc"),
      fails("s3_too_large", four, 0, RELOC_16_S3, 0x80000, 0,
            "unrepresentable relocation type 14 value 0x10000"),
      fails("s3_all_but_low", four, 0, RELOC_16_S3, 0xfffffffffffffff8, 0,
            "unrepresentable relocation type 14 value 0x1fffffffffffffff"),
      ok("s4_max", four, 0, RELOC_16_S4, 0xffff0, 0, {0xff, 0xff, 3, 4}),
      fails("s4_too_large", four, 0, RELOC_16_S4, 0x100000, 0,
            "unrepresentable relocation type 15 value 0x10000"),
      fails("s4_unaligned", four, 0, RELOC_16_S4, 0x18, 0,
            "unrepresentable relocation type 15 value 0x18"),
      ok("s5_max", four, 0, RELOC_16_S5, 0x1fffe0, 0, {0xff, 0xff, 3, 4}),
      fails("s5_too_large", four, 0, RELOC_16_S5, 0x200000, 0,
            "unrepresentable relocation type 16 value 0x10000"),
      ok("word_max", four, 0, RELOC_32, 0xffffffff, 0, {0xff, 0xff, 0xff, 0xff}),
      fails("word_too_large", four, 0, RELOC_32, 0x100000000, 0,
            "unrepresentable relocation type 4 value 0x100000000"),
      fails("word_outside", four, 1, RELOC_32, 1, 0, outside),
      ok("double_all_bits", Bytes(8, 0), 0, RELOC_64, all, 0, Bytes(8, 0xff)),
      fails("double_seven_before_end", Bytes(8, 0), 1, RELOC_64, 1, 0, outside),
      fails("double_top_offset", Bytes(8, 0), all - 7, RELOC_64, 1, 0, outside),
      ok("r20_keeps_upper", word_bytes(0xfff00000), 0, RELOC_20, 0xabcde, 0,
         word_bytes(0xfffabcde)),
      ok("r20_max", word_bytes(0xffffffff), 0, RELOC_20, 0xfffff, 0, word_bytes(0xffffffff)),
      fails("r20_too_large", four, 0, RELOC_20, 0x100000, 0,
            "unrepresentable relocation type 3 value 0x100000"),
      fails("r20_too_large_outside", four, 9, RELOC_20, 0x100000, 0,
            "unrepresentable relocation type 3 value 0x100000"),
      fails("r20_outside", four, 1, RELOC_20, 1, 0, outside),
      ok("r21_max_keeps_upper", word_bytes(0xffe00000), 0, RELOC_21, 0x1fffff, 0,
         word_bytes(0xffffffff)),
      ok("r21_zero_keeps_upper", word_bytes(0xffffffff), 0, RELOC_21, 0, 0, word_bytes(0xffe00000)),
      fails("r21_too_large", four, 0, RELOC_21, 0x200000, 0,
            "unrepresentable relocation type 17 value 0x200000"),
      ok("r18_max", word_bytes(0), 0, RELOC_18_S2, 0xffffc, 0, word_bytes(0x3ffff)),
      ok("r18_keeps_upper", word_bytes(0xffffffff), 0, RELOC_18_S2, 0, 0, word_bytes(0xfffc0000)),
      fails("r18_unaligned", four, 0, RELOC_18_S2, 0xffffe, 0,
            "unrepresentable relocation type 7 value 0xffffe"),
      fails("r18_too_large", four, 0, RELOC_18_S2, 0x100000, 0,
            "unrepresentable relocation type 7 value 0x40000"),
      ok("r19_example", word_bytes(0xfff80000), 0, RELOC_19_S2, 0x50120, 0x4c000,
         word_bytes(0xfff94048)),
      fails("r19_too_large", four, 0, RELOC_19_S2, 0x200000, 0,
            "unrepresentable relocation type 8 value 0x80000"),
      fails("r19_top_offset", four, all - 2, RELOC_19_S2, 4, 0, outside),
      ok("image_half", four, 0, RELOC_16_IMAGE_S2, 0x50000, 0x4c000, {0x00, 0x10, 3, 4}),
      ok("image_half_at_base", four, 2, RELOC_16_IMAGE_S2, 0x4c000, 0x4c000, {1, 2, 0, 0}),
      ok("image_half_max", four, 0, RELOC_16_IMAGE_S2, 0x4c000 + 0x3fffc, 0x4c000,
         {0xff, 0xff, 3, 4}),
      fails("image_half_below", four, 0, RELOC_16_IMAGE_S2, 0x4b000, 0x4c000,
            "unrepresentable relocation type 6 value 0x4b000"),
      fails("image_half_unaligned", four, 0, RELOC_16_IMAGE_S2, 0x4c002, 0x4c000,
            "unrepresentable relocation type 6 value 0x2"),
      fails("image_half_too_large", four, 0, RELOC_16_IMAGE_S2, 0x8c000, 0x4c000,
            "unrepresentable relocation type 6 value 0x10000"),
      fails("image_half_odd_base", four, 0, RELOC_16_IMAGE_S2, 0x4c004, 0x4c001,
            "unrepresentable relocation type 6 value 0x3"),
      fails("image_half_all_bits", four, 0, RELOC_16_IMAGE_S2, all, 0xffffffff,
            "unrepresentable relocation type 6 value 0x3fffffffc0000000"),
      ok("run_example", word_bytes(0xfff0f000), 0, RELOC_RUN, 0x50000, 0x4c000,
         word_bytes(0xfff1f000)),
      ok("run_split", word_bytes(0x12345678), 0, RELOC_RUN, 0x8bffc, 0x4c000,
         word_bytes(0x123f5fff)),
      ok("run_odd_base", word_bytes(0xffffffff), 0, RELOC_RUN, 0x4c004, 0x4c001,
         word_bytes(0xfff0f000)),
      fails("run_unaligned", four, 0, RELOC_RUN, 0x4c002, 0x4c000,
            "unrepresentable relocation type 9 value 0x4c002"),
      fails("run_below", four, 0, RELOC_RUN, 0x4b000, 0x4c000,
            "unrepresentable relocation type 9 value 0x4b000"),
      fails("run_too_large", four, 0, RELOC_RUN, 0x8c000, 0x4c000,
            "unrepresentable relocation type 9 value 0x10000"),
      fails("run_outside", four, 4, RELOC_RUN, 0x4c000, 0x4c000, outside),
  };
  add_unknown_cases(cases);
  return cases;
}

class ApplyRelocation : public testing::TestWithParam<RelocationCase> {};

// A failed call must leave the image exactly as it was, with no byte patched.
TEST_P(ApplyRelocation, PatchesFieldOrFailsUntouched) {
  const RelocationCase& c = GetParam();
  // Works on a copy, so c.image stays available to compare against after a failure.
  Bytes image = c.image;
  auto result = apply_relocation(image, c.offset, c.type, c.value, c.base);
  if (c.message.empty()) {
    // debug_string runs only if the assertion fails, which is when error() is valid.
    ASSERT_TRUE(result) << debug_string(result.error());
    EXPECT_EQ(image, c.expected);
  } else {
    ASSERT_FALSE(result);
    // None of these messages holds a quote or backslash, so the debug form is the message wrapped
    // unchanged in Link("...").
    EXPECT_EQ(debug_string(result.error()), "Link(\"" + c.message + "\")");
    EXPECT_EQ(image, c.image);
  }
}

// The lambda names each instance after its case, giving names such as
// Cases/ApplyRelocation.PatchesFieldOrFailsUntouched/run_split.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyRelocation, testing::ValuesIn(relocation_cases()),
                         [](const auto& info) { return info.param.name; });

using test_support::decode_field;
using test_support::encoded_number;
using test_support::field_of;

// Mixes four sources about equally. Fixed edges sit on both sides of field limits (0xffff and
// 0x10000, 0xfffff and 0x100000, UINT64_MAX - 7). The others are any 64-bit number, numbers of up
// to 22 bits, and 20-bit numbers shifted left by 0 to 5 so the shifted types meet aligned values.
std::uint64_t pick_value(std::mt19937_64& random) {
  static constexpr std::uint64_t edges[] = {
      0,        1,        3,          4,           0xff,           0x100,     0xffff,
      0x10000,  0x3fffc,  0x4c000,    0x50000,     0x8bffc,        0xfffff,   0x100000,
      0x1fffff, 0x200000, 0xffffffff, 0x100000000, UINT64_MAX - 7, UINT64_MAX};
  switch (random() % 4) {
    case 0: return edges[random() % std::size(edges)];
    case 1: return random();
    case 2: return random() & 0x3fffff;
    default: return (random() & 0xfffff) << (random() % 6);
  }
}

// size must be nonzero. Half the offsets lie inside the image and a quarter run up to two bytes
// past its end. The last quarter sit within 8 of UINT64_MAX, where offset plus width wraps.
std::uint64_t pick_offset(std::mt19937_64& random, std::size_t size) {
  switch (random() % 4) {
    case 0: return UINT64_MAX - random() % 9;
    case 1: return random() % (size + 3);
    default: return random() % size;
  }
}

TEST(ApplyRelocation, FailuresLeaveImageAndSuccessesOnlyTheField) {
  // A fixed seed makes every run draw the same 100000 cases, so a failure can be reproduced.
  std::mt19937_64 random(20261216);
  // The three message forms. The value is lowercase hex with no leading zeros, and zero prints as
  // 0x0.
  const std::regex messages(
      "relocation outside section|unknown Korvane relocation [0-9]+|"
      "unrepresentable relocation type [0-9]+ value 0x(0|[1-9a-f][0-9a-f]*)");
  const std::span<const std::uint32_t> defined = test_support::defined_types;
  const std::vector<std::uint32_t> undefined = test_support::undefined_types();
  std::size_t successes = 0;
  for (int round = 0; round < 100000; ++round) {
    // 1 to 12 random bytes: enough room for the 8-byte field, and small enough that fields often
    // fall off the end.
    Bytes image(1 + random() % 12);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    const Bytes before = image;
    // About four draws in five take a defined type.
    const std::uint32_t type = random() % 5 != 0 ? defined[random() % defined.size()]
                                                 : undefined[random() % undefined.size()];
    const std::uint64_t offset = pick_offset(random, image.size());
    const std::uint64_t value = pick_value(random);
    // Two rounds in three use base 0x4c000, the base several value edges are built around; the
    // rest use any 32-bit base.
    const auto base = static_cast<std::uint32_t>(random() % 3 == 0 ? random() : 0x4c000);
    auto result = apply_relocation(image, offset, type, value, base);
    if (!result) {
      ASSERT_EQ(image, before);
      // std::get throws if a failure ever carries an alternative other than Link.
      const std::string& message = std::get<Link>(result.error()).message;
      ASSERT_TRUE(std::regex_match(message, messages)) << message;
      continue;
    }
    ++successes;
    const auto field = field_of(type);
    // Only RELOC_NONE has no field, and its success must leave the image as it was.
    if (!field) {
      ASSERT_EQ(type, RELOC_NONE);
      ASSERT_EQ(image, before);
      continue;
    }
    // No byte outside the field may change. The field, read back and decoded, must equal what the
    // model encodes for this type, value and base.
    ASSERT_TRUE(test_support::only_field_changed(before, image, offset, *field)) << "type " << type;
    ASSERT_EQ(decode_field(type, test_support::load_field(image, offset, field->width)),
              encoded_number(type, value, base))
        << "type " << type << " value " << value;
  }
  // Makes sure enough calls succeed for the field checks above to have been exercised, not only
  // the failure branch.
  EXPECT_GT(successes, 10000u);
}

}  // namespace
