// The laws that tie check_relocation, decode_relocation, relocation_range and
// relocation_field to apply_relocation, over random cases, and the refusal of
// undefined types by every query.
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

std::string message_of(const ElfError& error) { return std::get<Link>(error).message; }

TEST(RelocationLaws, UndefinedTypesAreRefusedByEveryQuery) {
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

// Random cases per type, sized by VORN_RELOCATION_LAW_CASES (default 10^6).
std::uint64_t law_cases() {
  const char* text = std::getenv("VORN_RELOCATION_LAW_CASES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 1'000'000;
}

using Random = std::mt19937_64;

std::uint32_t pick_base(Random& random) {
  constexpr std::uint32_t bases[] = {0, 0x4c000, 0x4c001, 0x4c003, UINT32_MAX - 3, UINT32_MAX};
  switch (random() % 3) {
    case 0: return bases[random() % std::size(bases)];
    case 1: return static_cast<std::uint32_t>(random()) & ~3u;
    default: return static_cast<std::uint32_t>(random());
  }
}

bool in_range(const RelocationRange& range, std::uint64_t value) {
  return value >= range.lowest && value <= range.highest &&
         (value - range.lowest) % range.step == 0;
}

// Values on the range's steps, just off them, at its ends, one step past
// them, and anywhere.
std::uint64_t pick_value(Random& random, const RelocationRange& range) {
  const std::uint64_t steps = (range.highest - range.lowest) / range.step;
  const std::uint64_t on_step =
      range.lowest + (steps == UINT64_MAX ? random() : random() % (steps + 1)) * range.step;
  switch (random() % 8) {
    case 0:
    case 1: return on_step;
    case 2: return on_step + 1 + random() % range.step;  // off the step, or past the end
    case 3: return range.lowest;
    case 4: return range.highest;
    case 5: return range.lowest - range.step;  // wraps to the top when lowest < step
    case 6: return range.highest + range.step;
    default: return random();
  }
}

// The value a successful apply must decode to.
std::uint64_t expected_decode(std::uint32_t type, std::uint64_t value, std::uint32_t base) {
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
    const std::uint64_t offset = random() % (image_size - field->width + 1);

    const auto held = decode_relocation(image, offset, type, base);
    ASSERT_TRUE(held);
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
    const auto applied = apply_relocation(image, offset, type, value, base);
    if (applied.has_value() != checked.has_value()) {
      FAIL() << type_label(type) << " base 0x" << std::hex << base << " value 0x" << value
             << ": apply " << applied.has_value() << ", check " << checked.has_value();
    }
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
  EXPECT_GT(accepted, cases / 4) << type_label(type);
}

INSTANTIATE_TEST_SUITE_P(EachType, RelocationLaws, testing::ValuesIn(defined_types),
                         [](const auto& info) { return type_label(info.param); });

}  // namespace
