// relocation_range: the ends and step of what each type accepts.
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

// One case: the relocation type and base address given to relocation_range, and the range it must
// return; name becomes the test's suffix.
struct RangeCase {
  const char* name;
  std::uint32_t type;
  std::uint32_t base;
  RelocationRange range;
};

class RelocationRangeOf : public testing::TestWithParam<RangeCase> {};

TEST_P(RelocationRangeOf, GivesEndsAndStep) {
  const RangeCase& c = GetParam();
  // relocation_range gives either a range or an error; the assertion prints the error through
  // debug_string before the fields are compared.
  auto range = relocation_range(c.type, c.base);
  ASSERT_TRUE(range) << debug_string(range.error());
  EXPECT_EQ(range->lowest, c.range.lowest);
  EXPECT_EQ(range->highest, c.range.highest);
  EXPECT_EQ(range->step, c.range.step);
}

// The table's highest ends are the lowest plus a multiple of the step: 0x7fff8 is 0xffff times 8,
// 0xffffc is 0x3ffff times 4, and for the image cases 0x8bffc is 0x4c000 plus 0xffff times 4. Base
// 0xffffffff gives a highest end above 32 bits. With RELOC_RUN and base 0x4c001, lowest rounds up
// to 0x4c004 and highest, 0x8c000, lies 0x3fffc above that.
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

}  // namespace
