// relocation_field: width, mask, scale and image base of each type's field.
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

// The field against the hand-written model: width and mask directly, scale
// and image base through the number the model says a value is stored as.
TEST(RelocationField, AgreesWithModel) {
  constexpr std::uint32_t base = 0x4c000;
  for (std::uint32_t type : defined_types) {
    const auto field = relocation_field(type);
    ASSERT_TRUE(field) << type_label(type);
    const auto model = test_support::field_of(type);
    if (!model) {
      EXPECT_EQ(field->width, 0u) << type_label(type);
      EXPECT_EQ(field->mask, 0u) << type_label(type);
      continue;
    }
    EXPECT_EQ(field->width, model->width) << type_label(type);
    EXPECT_EQ(field->mask, model->mask) << type_label(type);
    const std::uint64_t value = (field->image_relative ? base : 0) + 3 * field->scale;
    EXPECT_EQ(test_support::encoded_number(type, value, base), 3u) << type_label(type);
  }
}

}  // namespace
