// align and align_address.
#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>

#include "vorn_elf/vorn_elf.hpp"

namespace {

// 2^63, the largest power of two in 64 bits.
constexpr std::uint64_t two_63 = std::uint64_t{1} << 63;

// One align call: the value, the alignment, and the expected result or failure message.
struct AlignCase {
  std::uint64_t value;
  std::uint64_t alignment;
  std::optional<std::uint64_t> aligned;  // nullopt: fails with message
  const char* message;

  friend void PrintTo(const AlignCase& c, std::ostream* out) {
    *out << c.value << " to " << c.alignment;
  }
};

// Only Link errors are expected from these calls; any other alternative makes std::get throw
// std::bad_variant_access.
std::string describe(const vorn_elf::ElfError& error) {
  return std::get<vorn_elf::Link>(error).message;
}

// The aligned number, or the failure's message.
template <class T>
void expect_outcome(const std::expected<T, vorn_elf::ElfError>& result,
                    const std::optional<T>& aligned, const char* message) {
  // A fatal assertion here leaves only this helper and not the calling test, since ASSERT_*
  // returns from the function it sits in.
  if (aligned) {
    // The streamed text is built only when the assertion fails, so error() is read only when
    // result holds an error.
    ASSERT_TRUE(result) << describe(result.error());
    EXPECT_EQ(*result, *aligned);
  } else {
    // Stopping here on an unexpected success keeps error() from being read on a value.
    ASSERT_FALSE(result);
    // Compares string contents, since the message is a std::string and the expected one is a C
    // string.
    EXPECT_EQ(describe(result.error()), message);
  }
}

class Align : public testing::TestWithParam<AlignCase> {};

TEST_P(Align, RoundsUpOrFails) {
  const AlignCase& c = GetParam();
  expect_outcome(vorn_elf::align(c.value, c.alignment), c.aligned, c.message);
}

// Worked: 0x4c0dc to 16 gives 0x4c0e0. UINT64_MAX to 2 and 2^63 + 1 to 2^63 would need 2^64 and
// overflow. Alignments 0, 3, 6 and UINT64_MAX are not powers of two.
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

// A 32-bit address with a 64-bit alignment, so alignments of 2^32 and above can be tried.
struct AddressCase {
  std::uint32_t address;
  std::uint64_t alignment;
  std::optional<std::uint32_t> aligned;
  const char* message;

  friend void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.address << " to " << c.alignment;
  }
};

class AlignAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(AlignAddress, RoundsUpWithin32Bits) {
  const AddressCase& c = GetParam();
  expect_outcome(vorn_elf::align_address(c.address, c.alignment), c.aligned, c.message);
}

// 0xfffffff1 to 16 would need 0x100000000, so it fails here though align on 64 bits gives that
// number. 0 stays 0 under 2^32 and 2^63, while 1 under 2^32 overflows.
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
