// align_address: rounding a 32-bit address up to a section alignment.
#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>

#include "support/link_outcome.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using test_support::expect_outcome;

// 2^63, the largest power of two a uint64_t holds, far beyond any 32-bit address.
constexpr std::uint64_t two_63 = std::uint64_t{1} << 63;

// An empty aligned means the call must fail with message; otherwise message is unused and left
// empty.
struct AddressCase {
  std::uint32_t address;
  std::uint64_t alignment;
  std::optional<std::uint32_t> aligned;
  const char* message;

  // Gives GoogleTest a readable label for each case in its failure output.
  friend void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.address << " to " << c.alignment;
  }
};

class AlignAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(AlignAddress, RoundsUpWithin32Bits) {
  const AddressCase& c = GetParam();
  expect_outcome(vorn_elf::align_address(c.address, c.alignment), c.aligned, c.message);
}

// Worked: 0x4c0dc rounds up to 0x4c0e0, written here as 0x4c014 + 0xcc. 0xfffffff1 would round to
// 0x100000000, past 32 bits, so it fails, and 1 fails the same way under 2^32. 0 stays 0 under any
// power of two. Alignments 3 and 0 are refused as non-powers of two.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignAddress,
    testing::Values(AddressCase{0x4c0dc, 16, 0x4c014 + 0xcc, ""},
                    AddressCase{0x4c0e0, 16, 0x4c0e0, ""},
                    AddressCase{0xfffffff0, 16, 0xfffffff0, ""},
                    AddressCase{0xfffffff1, 16, {}, "aligned address overflow"},
                    AddressCase{0xffffffff, 1, 0xffffffff, ""},
                    AddressCase{0xffffffff, 2, {}, "aligned address overflow"},
                    AddressCase{0, std::uint64_t{1} << 32, 0, ""}, AddressCase{0, two_63, 0, ""},
                    AddressCase{1, std::uint64_t{1} << 32, {}, "aligned address overflow"},
                    AddressCase{0xffffffff, two_63, {}, "aligned address overflow"},
                    AddressCase{0xffffffff, 3, {}, "non-power-of-two section alignment"},
                    AddressCase{0x4c0dc, 0, {}, "non-power-of-two section alignment"}));

}  // namespace
