// relocation_name, decode_relocation, check_relocation, relocation_range and
// relocation_field: worked cases, the independent model, and the laws that
// tie them to apply_relocation over random cases.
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
using test_support::undefined_types;

// Returns the type's name, or type_ followed by its number when it has none. Used in failure
// messages and as the test-name suffix of each instantiated type.
std::string type_label(std::uint32_t type) {
  const auto name = relocation_name(type);
  return name ? std::string(*name) : "type_" + std::to_string(type);
}

// std::get throws if the error is not a Link, so every failure checked here must be one.
std::string message_of(const ElfError& error) { return std::get<Link>(error).message; }

// relocation_name must give the listed names for types 7 and 17 and for the named constants, and
// nothing for any undefined type.
TEST(RelocationName, NamesDefinedTypesOnly) {
  EXPECT_EQ(relocation_name(RELOC_NONE), "RELOC_NONE");
  EXPECT_EQ(relocation_name(7), "RELOC_18_S2");
  EXPECT_EQ(relocation_name(RELOC_RUN), "RELOC_RUN");
  EXPECT_EQ(relocation_name(17), "RELOC_21");
  for (std::uint32_t type : undefined_types()) {
    EXPECT_EQ(relocation_name(type), std::nullopt) << type;
  }
}

// A repeated name among defined types fails at its second occurrence, through the count over the
// names already collected.
TEST(RelocationName, EachDefinedTypeHasItsOwnName) {
  std::vector<std::string_view> names;
  for (std::uint32_t type : defined_types) {
    const auto name = relocation_name(type);
    ASSERT_TRUE(name) << type;
    EXPECT_TRUE(name->starts_with("RELOC_")) << *name;
    EXPECT_EQ(std::ranges::count(names, *name), 0) << *name;
    names.push_back(*name);
  }
}

// Each of the four queries must refuse every undefined type with the same message, which names the
// type in decimal.
TEST(RelocationQueries, UndefinedTypesAreRefusedByEveryQuery) {
  const Bytes image(16, 0);
  for (std::uint32_t type : undefined_types()) {
    const std::string unknown = "unknown Korvane relocation " + std::to_string(type);
    auto decoded = decode_relocation(image, 0, type, 0);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(message_of(decoded.error()), unknown);
    auto checked = check_relocation(type, 0, 0);
    ASSERT_FALSE(checked);
    EXPECT_EQ(message_of(checked.error()), unknown);
    auto range = relocation_range(type, 0);
    ASSERT_FALSE(range);
    EXPECT_EQ(message_of(range.error()), unknown);
    auto field = relocation_field(type);
    ASSERT_FALSE(field);
    EXPECT_EQ(message_of(field.error()), unknown);
  }
}

// The field against the hand-written model: width and mask directly, scale
// and image base through the number the model says a value is stored as.
TEST(RelocationField, AgreesWithModel) {
  constexpr std::uint32_t base = 0x4c000;
  for (std::uint32_t type : defined_types) {
    const auto field = relocation_field(type);
    ASSERT_TRUE(field) << type_label(type);
    const auto model = test_support::field_of(type);
    // A defined type with no model field must report a field of width 0 and mask 0.
    if (!model) {
      EXPECT_EQ(field->width, 0u) << type_label(type);
      EXPECT_EQ(field->mask, 0u) << type_label(type);
      continue;
    }
    EXPECT_EQ(field->width, model->width) << type_label(type);
    EXPECT_EQ(field->mask, model->mask) << type_label(type);
    // value is base plus 3 * scale for image-relative fields and 3 * scale otherwise. The model
    // then stores 3 only if both the scale and the image-relative flag are right. For example, a
    // scale-4 image-relative field gets 0x4c000 + 12 = 0x4c00c.
    const std::uint64_t value = (field->image_relative ? base : 0) + 3 * field->scale;
    EXPECT_EQ(test_support::encoded_number(type, value, base), 3u) << type_label(type);
  }
}

// The expected value is compared only when message is empty. A nonempty message means decode must
// fail with that Link text.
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

// Writes the word lowest byte first, as the image holds it.
Bytes word_bytes(std::uint32_t word) {
  Bytes bytes(4);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return bytes;
}

// Worked reads: RELOC_18_S2 turns 0xffffffff into 0xffffc, the top of its range. run_odd_base's
// 0x4c001 is what expected_decode gives for 0x4c004 at that base.
std::vector<DecodeCase> decode_cases() {
  const std::string outside = "relocation outside section";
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
    EXPECT_EQ(debug_string(decoded.error()), "Link(\"" + c.message + "\")");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeRelocation, testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Expected ends and step of relocation_range for a type at a base. The accepted values are lowest,
// lowest + step, and so on up to highest.
struct RangeCase {
  const char* name;
  std::uint32_t type;
  std::uint32_t base;
  RelocationRange range;
};

class RelocationRangeOf : public testing::TestWithParam<RangeCase> {};

TEST_P(RelocationRangeOf, GivesEndsAndStep) {
  const RangeCase& c = GetParam();
  auto range = relocation_range(c.type, c.base);
  ASSERT_TRUE(range) << debug_string(range.error());
  EXPECT_EQ(range->lowest, c.range.lowest);
  EXPECT_EQ(range->highest, c.range.highest);
  EXPECT_EQ(range->step, c.range.step);
}

// Image-relative types move with the base: image_half_odd_base spans 0x4c001 to 0x4c001 + 0x3fffc
// = 0x8bffd. RELOC_RUN instead rounds its ends to multiples of 4. Base 0x4c001 gives 0x4c004 up to
// 0x8c000, and base 0xffffffff gives a lowest of 0x100000000, past 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelocationRangeOf,
    testing::Values(
        RangeCase{"none", RELOC_NONE, 0x4c000, {0, UINT64_MAX, 1}},
        RangeCase{"byte", RELOC_8, 0, {0, 0xff, 1}},
        RangeCase{"word", RELOC_32, 0x4c000, {0, 0xffffffff, 1}},
        RangeCase{"double", RELOC_64, 0, {0, UINT64_MAX, 1}},
        RangeCase{"s3", RELOC_16_S3, 0, {0, 0x7fff8, 8}},
        RangeCase{"s5", RELOC_16_S5, 0, {0, 0x1fffe0, 32}},
        RangeCase{"r18", RELOC_18_S2, 0, {0, 0xffffc, 4}},
        RangeCase{"r21", RELOC_21, 0, {0, 0x1fffff, 1}},
        RangeCase{"image_half", RELOC_16_IMAGE_S2, 0x4c000, {0x4c000, 0x8bffc, 4}},
        // The difference is what must be a multiple of 4.
        RangeCase{"image_half_odd_base", RELOC_16_IMAGE_S2, 0x4c001, {0x4c001, 0x8bffd, 4}},
        RangeCase{
            "image_half_top_base", RELOC_16_IMAGE_S2, 0xffffffff, {0xffffffff, 0x10003fffb, 4}},
        RangeCase{"run", RELOC_RUN, 0x4c000, {0x4c000, 0x8bffc, 4}},
        // The absolute value is what must be a multiple of 4.
        RangeCase{"run_odd_base", RELOC_RUN, 0x4c001, {0x4c004, 0x8c000, 4}},
        RangeCase{"run_top_base", RELOC_RUN, 0xffffffff, {0x100000000, 0x10003fffc, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random cases per type, sized by VORN_RELOCATION_LAW_CASES (default 10^6).
std::uint64_t law_cases() {
  const char* text = std::getenv("VORN_RELOCATION_LAW_CASES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 1'000'000;
}

using Random = std::mt19937_64;

// Picks one of three equally likely kinds: a fixed base (including odd ones and the top of 32
// bits), a 4-aligned base, or any 32-bit value.
std::uint32_t pick_base(Random& random) {
  constexpr std::uint32_t bases[] = {0, 0x4c000, 0x4c001, 0x4c003, UINT32_MAX - 3, UINT32_MAX};
  switch (random() % 3) {
    case 0: return bases[random() % std::size(bases)];
    case 1: return static_cast<std::uint32_t>(random()) & ~3u;
    default: return static_cast<std::uint32_t>(random());
  }
}

// True when value lies between the ends and a whole number of steps above lowest. This is exactly
// the set check_relocation must accept.
bool in_range(const RelocationRange& range, std::uint64_t value) {
  return value >= range.lowest && value <= range.highest &&
         (value - range.lowest) % range.step == 0;
}

// Values on the range's steps, just off them, at its ends, one step past
// them, and anywhere.
std::uint64_t pick_value(Random& random, const RelocationRange& range) {
  // When the range spans all 64 bits with step 1, steps is UINT64_MAX and steps + 1 would wrap to
  // 0. The raw random value is used then, avoiding a modulo by zero.
  const std::uint64_t steps = (range.highest - range.lowest) / range.step;
  const std::uint64_t on_step =
      range.lowest + (steps == UINT64_MAX ? random() : random() % (steps + 1)) * range.step;
  switch (random() % 8) {
    case 0:
    case 1: return on_step;
    // For step s the result is 1 to s past a step point, so an offset of s lands on the next step.
    // With step 1 the result is always on a step and is off the range only when it passes highest.
    case 2: return on_step + 1 + random() % range.step;  // off the step, or past the end
    case 3: return range.lowest;
    case 4: return range.highest;
    case 5: return range.lowest - range.step;  // wraps to the top when lowest < step
    // Wraps to low values when highest + step exceeds 64 bits.
    case 6: return range.highest + range.step;
    default: return random();
  }
}

// The value a successful apply must decode to.
std::uint64_t expected_decode(std::uint32_t type, std::uint64_t value, std::uint32_t base) {
  // RELOC_NONE stores nothing, so any accepted value decodes to 0. RELOC_RUN drops the low two
  // bits of the difference from base: value 0x4c004 at base 0x4c001 has difference 3 and decodes
  // to 0x4c001.
  if (type == RELOC_NONE) return 0;
  if (type == RELOC_RUN) return value - ((value - base) & 3);
  return value;
}

class RelocationLaws : public testing::TestWithParam<std::uint32_t> {};

// For every case: an apply of what the field holds (decoded) leaves the
// image as it was; check agrees with apply, message for message; the range
// holds exactly the accepted values; and apply then decode gives the value
// back.
TEST_P(RelocationLaws, HoldOverRandomCases) {
  const std::uint32_t type = GetParam();
  const auto field = relocation_field(type);
  ASSERT_TRUE(field);
  // Seeding by type keeps each type's random cases reproducible and distinct from other types.
  Random random(0x5eed0000 + type);
  constexpr std::size_t image_size = 12;
  std::uint8_t image[image_size];
  std::uint8_t before[image_size];
  const std::uint64_t cases = law_cases();
  std::uint64_t accepted = 0;
  for (std::uint64_t round = 0; round < cases; ++round) {
    const std::uint32_t base = pick_base(random);
    const auto range = relocation_range(type, base);
    ASSERT_TRUE(range);
    const std::uint64_t value = pick_value(random, *range);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    std::memcpy(before, image, image_size);
    // field->width is taken as a byte count, so offset runs from 0 to 12 - width and the field
    // ends inside the 12-byte image.
    const std::uint64_t offset = random() % (image_size - field->width + 1);

    // The random bytes must decode, whatever they hold.
    const auto held = decode_relocation(image, offset, type, base);
    ASSERT_TRUE(held);
    // RELOC_RUN at a base that is not a multiple of 4 decodes to base plus a multiple of 4. That
    // value is not itself a multiple of 4, so it lies outside the range and re-applying it would
    // be refused; this step is therefore skipped.
    if (type != RELOC_RUN || base % 4 == 0) {
      const auto again = apply_relocation(image, offset, type, *held, base);
      ASSERT_TRUE(again) << type_label(type) << " base 0x" << std::hex << base << " held 0x"
                         << *held;
      ASSERT_EQ(std::memcmp(image, before, image_size), 0) << type_label(type);
    }

    const auto checked = check_relocation(type, value, base);
    if (checked.has_value() != in_range(*range, value)) {
      FAIL() << type_label(type) << " base 0x" << std::hex << base << " value 0x" << value
             << ": check " << checked.has_value() << ", range [0x" << range->lowest << ", 0x"
             << range->highest << "] step 0x" << range->step;
    }
    // Runs on the same unchanged image and with the same value that check saw, so the two calls
    // judge the same input.
    const auto applied = apply_relocation(image, offset, type, value, base);
    if (applied.has_value() != checked.has_value()) {
      FAIL() << type_label(type) << " base 0x" << std::hex << base << " value 0x" << value
             << ": apply " << applied.has_value() << ", check " << checked.has_value();
    }
    // A refused apply must report the same message as check and leave every byte as it was.
    if (!applied) {
      ASSERT_EQ(message_of(applied.error()), message_of(checked.error()));
      ASSERT_EQ(std::memcmp(image, before, image_size), 0);
      continue;
    }
    ++accepted;
    const auto decoded = decode_relocation(image, offset, type, base);
    ASSERT_TRUE(decoded);
    if (*decoded != expected_decode(type, value, base)) {
      FAIL() << type_label(type) << " base 0x" << std::hex << base << " value 0x" << value
             << " decodes to 0x" << *decoded;
    }
  }
  // Guards the mix in pick_value: at least a quarter of the rounds must be accepted, or the decode
  // law would be barely tested.
  EXPECT_GT(accepted, cases / 4) << type_label(type);
}

INSTANTIATE_TEST_SUITE_P(EachType, RelocationLaws, testing::ValuesIn(defined_types),
                         [](const auto& info) { return type_label(info.param); });

}  // namespace
