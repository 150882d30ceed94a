// align: rounding a number up to a power of two.
#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>

#include "support/link_outcome.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using test_support::expect_outcome;

// 2^63, the largest power of two in 64 bits.
constexpr std::uint64_t two_63 = std::uint64_t{1} << 63;

// Same shape as the address case, but with a 64-bit value and result.
struct AlignCase {
  std::uint64_t value;
  std::uint64_t alignment;
  std::optional<std::uint64_t> aligned;  // nullopt: fails with message
  const char* message;

  // Labels each case in GoogleTest's output by its value and alignment.
  friend void PrintTo(const AlignCase& c, std::ostream* out) {
    *out << c.value << " to " << c.alignment;
  }
};

class Align : public testing::TestWithParam<AlignCase> {};

TEST_P(Align, RoundsUpOrFails) {
  const AlignCase& c = GetParam();
  expect_outcome(vorn_elf::align(c.value, c.alignment), c.aligned, c.message);
}

// Worked: 0x4c0dc to 16 gives 0x4c0e0. UINT64_MAX to 2 would need 2^64 and fails with alignment
// overflow, as does 2^63 + 1 to 2^63, while 1 to 2^63 lands exactly on 2^63. Alignment 1 returns
// any value unchanged, even UINT64_MAX. Alignments 0, 3, 6 and UINT64_MAX are refused as
// non-powers of two.
INSTANTIATE_TEST_SUITE_P(
    Cases, Align,
    testing::Values(AlignCase{0x4c0dc, 16, 0x4c0e0, ""}, AlignCase{0x4c0e0, 16, 0x4c0e0, ""},
                    AlignCase{0, 1, 0, ""}, AlignCase{0, two_63, 0, ""}, AlignCase{5, 1, 5, ""},
                    AlignCase{0, 0, {}, "non-power-of-two section alignment"},
                    AlignCase{5, 3, {}, "non-power-of-two section alignment"},
                    AlignCase{0, 6, {}, "non-power-of-two section alignment"},
                    AlignCase{UINT64_MAX, UINT64_MAX, {}, "non-power-of-two section alignment"},
                    AlignCase{UINT64_MAX, 1, UINT64_MAX, ""},
                    AlignCase{UINT64_MAX, 2, {}, "alignment overflow"},
                    AlignCase{0xfffffffffffffff0, 16, 0xfffffffffffffff0, ""},
                    AlignCase{0xfffffffffffffff1, 16, {}, "alignment overflow"},
                    AlignCase{1, two_63, two_63, ""}, AlignCase{two_63, two_63, two_63, ""},
                    AlignCase{two_63 + 1, two_63, {}, "alignment overflow"}));

}  // namespace
