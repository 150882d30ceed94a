// The vorn_elf module: image byte access, section alignment and Korvane
// relocations, followed by the module's unit tests.
#include <bit>

#include "image_bytes.hpp"
#include "link_errors.hpp"
#include "relocation_layouts.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {

using detail::Result;

// Returns the four bytes at offset read as little-endian, or the outside-section error when they
// would pass the image's end. The bound test never forms offset + 4, so a huge offset cannot wrap
// into range.
std::expected<std::uint32_t, ElfError> read_u32(std::span<const std::uint8_t> image,
                                                std::uint64_t offset) {
  return detail::read_word(image, offset);
}

// Copies all of bytes or nothing, because the bound test precedes the copy. An empty span succeeds
// at any offset up to the image's size.
Result write(std::span<std::uint8_t> image, std::uint64_t offset,
             std::span<const std::uint8_t> bytes) {
  return detail::write_bytes(image, offset, bytes);
}

// Rounds up by adding alignment - 1 and clearing those low bits: 0x4c0dc with alignment 16 gives
// (0x4c0dc + 0xf) & ~0xf = 0x4c0e0. The popcount test refuses 0 and every non-power of two, for
// which that mask does not work.
std::expected<std::uint64_t, ElfError> align(std::uint64_t value, std::uint64_t alignment) {
  if (std::popcount(alignment) != 1) [[unlikely]] {
    return std::unexpected(detail::link_error("non-power-of-two section alignment"));
  }
  const std::uint64_t low_mask = alignment - 1;
  // Without this test, UINT64_MAX aligned to 2 would wrap to 0 instead of failing.
  if (value > UINT64_MAX - low_mask) [[unlikely]] {
    return std::unexpected(detail::link_error("alignment overflow"));
  }
  return (value + low_mask) & ~low_mask;
}

std::expected<std::uint32_t, ElfError> align_address(std::uint32_t address,
                                                     std::uint64_t alignment) {
  auto aligned = align(address, alignment);
  if (!aligned) return std::unexpected(std::move(aligned.error()));
  // Rounding happens in 64 bits, so 0xfffffff1 aligned to 16 reaches 0x100000000 and is refused
  // here rather than truncated.
  if (!detail::fits_unsigned(*aligned, 32)) [[unlikely]] {
    return std::unexpected(detail::link_error("aligned address overflow"));
  }
  return static_cast<std::uint32_t>(*aligned);
}

namespace {

// The body of apply_relocation, inlined into it and into the batch loop.
[[gnu::always_inline]] inline Result apply_one(std::span<std::uint8_t> image, std::uint64_t offset,
                                               std::uint32_t relocation, std::uint64_t value,
                                               std::uint32_t image_base) {
  // The layout stores only after encode_checked finds the value fits, so a refused value or an
  // unknown type leaves the image unchanged.
  return detail::encode_checked(relocation, value, image_base,
                                [&](const auto& layout, std::uint64_t number)
                                    __attribute__((always_inline)) {
                                      return layout.store(image, offset, relocation, number);
                                    });
}

// How many relocations ahead the batch asks for the field's cache line, so
// that the fields of relocations at scattered offsets load while earlier
// ones are patched; sorted offsets lose nothing by it.
constexpr std::size_t prefetch_distance = 16;

[[gnu::always_inline]] inline void prefetch_field(std::span<std::uint8_t> image,
                                                  std::span<const Relocation> relocations,
                                                  std::size_t index) {
  if (index >= relocations.size()) return;
  const std::uint64_t offset = relocations[index].offset;
  // Only offsets inside the image are hinted. The second argument, 1, asks for a prefetch for
  // writing.
  if (offset < image.size()) __builtin_prefetch(image.data() + offset, 1);
}

// Records the failure of relocation index; whether the batch stops there.
[[gnu::cold, gnu::noinline]] bool record_failure(RelocationErrors& errors, std::size_t index,
                                                 ElfError&& error, std::size_t error_limit) {
  errors.failures.push_back({index, std::move(error)});
  // The test is == after the push, so an error_limit of 0 never stops the batch.
  return errors.failures.size() == error_limit;
}

}  // namespace

Result apply_relocation(std::span<std::uint8_t> image, std::uint64_t offset,
                        std::uint32_t relocation, std::uint64_t value, std::uint32_t image_base) {
  return apply_one(image, offset, relocation, value, image_base);
}

// Each relocation first goes through try_patch, the table step with no branch on the type. When it
// declines, apply_one takes the exact step, which either succeeds (for example, a field that fits
// but lies within 8 bytes of the image's end) or yields the specific error. Successful patches
// stay written even when the batch fails.
std::expected<std::size_t, RelocationErrors> apply_relocations(
    std::span<std::uint8_t> image, std::span<const Relocation> relocations,
    std::uint32_t image_base, std::size_t error_limit) {
  RelocationErrors errors{.applied = 0, .examined = relocations.size(), .failures = {}};
  for (std::size_t index = 0; index < relocations.size(); ++index) {
    prefetch_field(image, relocations, index + prefetch_distance);
    const Relocation& r = relocations[index];
    if (detail::try_patch(image, r.offset, r.relocation, r.value, image_base)) [[likely]] {
      ++errors.applied;
      continue;
    }
    Result result = apply_one(image, r.offset, r.relocation, r.value, image_base);
    if (result) [[likely]] {
      ++errors.applied;
    } else if (record_failure(errors, index, std::move(result.error()), error_limit)) {
      // The relocations after index were never attempted, and examined now tells the caller so.
      errors.examined = index + 1;
      break;
    }
  }
  if (errors.failures.empty()) return errors.applied;
  return std::unexpected(std::move(errors));
}

}  // namespace vorn_elf

#ifdef VORN_ELF_UNIT_TESTS
// The module's unit tests, compiled only into the test executable.
#include <source_location>
#include <vector>

#include "vorn_test/test.hpp"

namespace vorn_elf::tests {
namespace {

using vorn_test::check_eq;
using vorn_test::must_succeed;
using TestImage = std::vector<std::uint8_t>;

TestImage make_image(std::uint32_t word) {
  TestImage image(4);
  detail::store_le(image.data(), word);
  return image;
}

std::string show_bytes(const TestImage& image) {
  std::string out = "[";
  for (std::size_t i = 0; i < image.size(); ++i) {
    out += (i == 0 ? "" : ", ") + std::to_string(image[i]);
  }
  return out + "]";
}

// A wrong-sized image fails the test at the caller's location, with its bytes shown, before any
// read.
std::uint32_t read_back(const TestImage& image,
                        std::source_location location = std::source_location::current()) {
  if (image.size() != 4) {
    vorn_test::fail("test image is not 4 bytes long: " + show_bytes(image), location);
  }
  return detail::load_le<std::uint32_t>(image.data());
}

}  // namespace

VORN_TEST(applies_korvane_fields) {
  TestImage image = make_image(0xfff00000);
  must_succeed(apply_relocation(image, 0, RELOC_20, 0xabcde, 0x4c000));
  check_eq(read_back(image), 0xfffabcdeu);

  image = make_image(0xfff80000);
  // The field holds the absolute value divided by 4: 0x50120 >> 2 = 0x14048, with no image base
  // subtracted.
  must_succeed(apply_relocation(image, 0, RELOC_19_S2, 0x50120, 0x4c000));
  check_eq(read_back(image) & 0x7ffff, 0x14048u);
}

VORN_TEST(run_relocation_is_image_relative) {
  TestImage image = make_image(0xfff0f000);
  // (0x50000 - 0x4c000) >> 2 = 0x1000. Its bits 12-15 move up to word bits 16-19, which gives
  // 0x10000 under the field mask 0xf0fff.
  must_succeed(apply_relocation(image, 0, RELOC_RUN, 0x50000, 0x4c000));
  check_eq(read_back(image) & 0xf0fff, 0x10000u);
}

VORN_TEST(section_alignment_uses_absolute_image_address) {
  // 0x4c0dc rounds up to 0x4c0e0, the same address the sum below reaches, and an already aligned
  // address is unchanged.
  check_eq(must_succeed(align_address(0x4c0dc, 16)), 0x4c0e0u);
  std::int32_t sum = 0;
  const bool overflow = __builtin_add_overflow(std::int32_t{0x4c014}, std::int32_t{0xcc}, &sum);
  vorn_test::check(!overflow, "0x4c014 + 0xcc fits in 32 signed bits");
  check_eq(sum, std::int32_t{0x4c0e0});
  check_eq(must_succeed(align_address(0x4c0e0, 16)), 0x4c0e0u);
}

}  // namespace vorn_elf::tests
#endif
