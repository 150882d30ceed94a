// The vorn_elf module: image byte access, section alignment and Korvane
// relocations, followed by the module's unit tests.
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace detail {

// offset + width <= size, without forming the sum.
constexpr bool field_inside(std::size_t size, std::uint64_t offset, std::uint64_t width) noexcept {
  return width <= size && offset <= size - width;
}

constexpr bool is_power_of_two(std::uint64_t number) noexcept { return std::popcount(number) == 1; }

constexpr bool low_bits_clear(std::uint64_t number, unsigned bits) noexcept {
  return (number & ((std::uint64_t{1} << bits) - 1)) == 0;
}

template <class T>
T load_le(const std::uint8_t* bytes) noexcept {
  T number;
  std::memcpy(&number, bytes, sizeof number);
  if constexpr (std::endian::native == std::endian::big) number = std::byteswap(number);
  return number;
}

template <class T>
void store_le(std::uint8_t* bytes, T number) noexcept {
  if constexpr (std::endian::native == std::endian::big) number = std::byteswap(number);
  std::memcpy(bytes, &number, sizeof number);
}

[[gnu::cold, gnu::noinline]] ElfError link_error(const char* message) { return Link{message}; }

// A message of prefix and the number in base: one allocation, for the text.
[[gnu::cold, gnu::noinline]] ElfError numbered_message(std::string_view prefix,
                                                       std::uint64_t number, int base) {
  char text[96];
  std::memcpy(text, prefix.data(), prefix.size());
  auto [end, ec] = std::to_chars(text + prefix.size(), std::end(text), number, base);
  return Link{std::string(text, end)};
}

ElfError unknown_relocation(std::uint32_t relocation) {
  return numbered_message("unknown Korvane relocation ", relocation, 10);
}

[[gnu::cold, gnu::noinline]] ElfError unrepresentable(std::uint32_t relocation,
                                                      std::uint64_t value) {
  char prefix[64] = "unrepresentable relocation type ";
  char* cursor = prefix + std::strlen(prefix);
  cursor = std::to_chars(cursor, std::end(prefix), relocation).ptr;
  constexpr std::string_view value_text = " value 0x";
  std::memcpy(cursor, value_text.data(), value_text.size());
  cursor += value_text.size();
  return numbered_message(std::string_view(prefix, cursor), value, 16);
}

}  // namespace detail

using Result = std::expected<void, ElfError>;

namespace detail {

// Failed results built out of line, so that the hot paths need no frame.
[[gnu::cold, gnu::noinline]] Result fail_unrepresentable(std::uint32_t relocation,
                                                         std::uint64_t value) {
  return std::unexpected(unrepresentable(relocation, value));
}

[[gnu::cold, gnu::noinline]] Result fail_unknown(std::uint32_t relocation) {
  return std::unexpected(unknown_relocation(relocation));
}

[[gnu::cold, gnu::noinline]] Result fail_with(ElfError&& error) {
  return std::unexpected(std::move(error));
}

[[gnu::cold, gnu::noinline]] Result fail_outside() {
  return std::unexpected(link_error("relocation outside section"));
}

}  // namespace detail

namespace detail {

// The bodies of read_u32 and write, inlined into apply_relocation.
[[gnu::always_inline]] inline std::expected<std::uint32_t, ElfError> read_word(
    std::span<const std::uint8_t> image, std::uint64_t offset) {
  if (!field_inside(image.size(), offset, 4)) [[unlikely]] {
    return std::unexpected(link_error("relocation outside section"));
  }
  return load_le<std::uint32_t>(image.data() + offset);
}

[[gnu::always_inline]] inline Result write_bytes(std::span<std::uint8_t> image,
                                                 std::uint64_t offset,
                                                 std::span<const std::uint8_t> bytes) {
  if (!field_inside(image.size(), offset, bytes.size())) [[unlikely]]
    return fail_outside();
  if (!bytes.empty()) std::memcpy(image.data() + offset, bytes.data(), bytes.size());
  return {};
}

}  // namespace detail

std::expected<std::uint32_t, ElfError> read_u32(std::span<const std::uint8_t> image,
                                                std::uint64_t offset) {
  return detail::read_word(image, offset);
}

Result write(std::span<std::uint8_t> image, std::uint64_t offset,
             std::span<const std::uint8_t> bytes) {
  return detail::write_bytes(image, offset, bytes);
}

std::expected<std::uint64_t, ElfError> align(std::uint64_t value, std::uint64_t alignment) {
  if (!detail::is_power_of_two(alignment)) [[unlikely]] {
    return std::unexpected(detail::link_error("non-power-of-two section alignment"));
  }
  const std::uint64_t low_mask = alignment - 1;
  if (value > UINT64_MAX - low_mask) [[unlikely]] {
    return std::unexpected(detail::link_error("alignment overflow"));
  }
  return (value + low_mask) & ~low_mask;
}

std::expected<std::uint32_t, ElfError> align_address(std::uint32_t address,
                                                     std::uint64_t alignment) {
  auto aligned = align(address, alignment);
  if (!aligned) return std::unexpected(std::move(aligned.error()));
  if (*aligned > UINT32_MAX) [[unlikely]] {
    return std::unexpected(detail::link_error("aligned address overflow"));
  }
  return static_cast<std::uint32_t>(*aligned);
}

namespace {

// Encoders: whole bytes, a masked word field, and the split run field.

template <class T>
[[gnu::always_inline]] inline Result store_whole(std::span<std::uint8_t> image,
                                                 std::uint64_t offset, std::uint64_t number) {
  std::uint8_t bytes[sizeof(T)];
  detail::store_le(bytes, static_cast<T>(number));
  return detail::write_bytes(image, offset, bytes);
}

[[gnu::always_inline]] inline Result store_byte(std::span<std::uint8_t> image, std::uint64_t offset,
                                                std::uint32_t relocation, std::uint64_t value) {
  if (value > 0xff || offset >= image.size()) [[unlikely]] {
    return detail::fail_unrepresentable(relocation, value);
  }
  image[offset] = static_cast<std::uint8_t>(value);
  return {};
}

// Replaces the bits of mask in the word at offset with field.
[[gnu::always_inline]] inline Result patch_word(std::span<std::uint8_t> image, std::uint64_t offset,
                                                std::uint32_t mask, std::uint32_t field) {
  auto current = detail::read_word(image, offset);
  if (!current) [[unlikely]]
    return detail::fail_with(std::move(current.error()));
  return store_whole<std::uint32_t>(image, offset, (*current & ~mask) | field);
}

constexpr std::uint32_t low_mask32(unsigned bits) noexcept {
  return static_cast<std::uint32_t>((std::uint64_t{1} << bits) - 1);
}

// Halfword types: value scaled down by shift, at most 0xffff.
[[gnu::always_inline]] inline Result store_scaled_half(std::span<std::uint8_t> image,
                                                       std::uint64_t offset,
                                                       std::uint32_t relocation,
                                                       std::uint64_t value, unsigned shift) {
  if (!detail::low_bits_clear(value, shift)) [[unlikely]] {
    return detail::fail_unrepresentable(relocation, value);
  }
  value >>= shift;
  if (value > 0xffff) [[unlikely]]
    return detail::fail_unrepresentable(relocation, value);
  return store_whole<std::uint16_t>(image, offset, value);
}

[[gnu::always_inline]] inline Result store_image_relative_half(std::span<std::uint8_t> image,
                                                               std::uint64_t offset,
                                                               std::uint32_t relocation,
                                                               std::uint64_t value,
                                                               std::uint32_t image_base) {
  if (value < image_base) [[unlikely]] {
    return detail::fail_unrepresentable(relocation, value);
  }
  return store_scaled_half(image, offset, relocation, value - image_base, 2);
}

// Word types: value scaled down by shift into the low bits of the word.
[[gnu::always_inline]] inline Result patch_low_bits(std::span<std::uint8_t> image,
                                                    std::uint64_t offset, std::uint32_t relocation,
                                                    std::uint64_t value, unsigned shift,
                                                    unsigned bits) {
  if (!detail::low_bits_clear(value, shift)) [[unlikely]] {
    return detail::fail_unrepresentable(relocation, value);
  }
  value >>= shift;
  if (value >> bits != 0) [[unlikely]] {
    return detail::fail_unrepresentable(relocation, value);
  }
  return patch_word(image, offset, low_mask32(bits), static_cast<std::uint32_t>(value));
}

constexpr std::uint32_t run_field_mask = 0x000f0fff;

constexpr std::uint32_t encode_run_field(std::uint32_t number) noexcept {
  return ((number & 0xf000) << 4) | (number & 0x0fff);
}

[[gnu::always_inline]] inline Result patch_run(std::span<std::uint8_t> image, std::uint64_t offset,
                                               std::uint32_t relocation, std::uint64_t value,
                                               std::uint32_t image_base) {
  if ((value & 3) != 0 || value < image_base) [[unlikely]] {
    return detail::fail_unrepresentable(relocation, value);
  }
  const std::uint64_t scaled = (value - image_base) >> 2;
  if (scaled > 0xffff) [[unlikely]] {
    return detail::fail_unrepresentable(relocation, scaled);
  }
  return patch_word(image, offset, run_field_mask,
                    encode_run_field(static_cast<std::uint32_t>(scaled)));
}

}  // namespace

Result apply_relocation(std::span<std::uint8_t> image, std::uint64_t offset,
                        std::uint32_t relocation, std::uint64_t value, std::uint32_t image_base) {
  switch (relocation) {
    case RELOC_NONE: return {};
    case RELOC_8: return store_byte(image, offset, relocation, value);
    case RELOC_16: return store_scaled_half(image, offset, relocation, value, 0);
    case RELOC_16_S3: return store_scaled_half(image, offset, relocation, value, 3);
    case RELOC_16_S4: return store_scaled_half(image, offset, relocation, value, 4);
    case RELOC_16_S5: return store_scaled_half(image, offset, relocation, value, 5);
    case RELOC_16_IMAGE_S2:
      return store_image_relative_half(image, offset, relocation, value, image_base);
    case RELOC_20: return patch_low_bits(image, offset, relocation, value, 0, 20);
    case RELOC_21: return patch_low_bits(image, offset, relocation, value, 0, 21);
    case RELOC_18_S2: return patch_low_bits(image, offset, relocation, value, 2, 18);
    case RELOC_19_S2: return patch_low_bits(image, offset, relocation, value, 2, 19);
    case RELOC_RUN: return patch_run(image, offset, relocation, value, image_base);
    case RELOC_32:
      if (value > UINT32_MAX) [[unlikely]] {
        return detail::fail_unrepresentable(relocation, value);
      }
      return store_whole<std::uint32_t>(image, offset, value);
    case RELOC_64: return store_whole<std::uint64_t>(image, offset, value);
    default: return detail::fail_unknown(relocation);
  }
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
  must_succeed(apply_relocation(image, 0, RELOC_19_S2, 0x50120, 0x4c000));
  check_eq(read_back(image) & 0x7ffff, 0x14048u);
}

VORN_TEST(run_relocation_is_image_relative) {
  TestImage image = make_image(0xfff0f000);
  must_succeed(apply_relocation(image, 0, RELOC_RUN, 0x50000, 0x4c000));
  check_eq(read_back(image) & 0xf0fff, 0x10000u);
}

VORN_TEST(section_alignment_uses_absolute_image_address) {
  check_eq(must_succeed(align_address(0x4c0dc, 16)), 0x4c0e0u);
  std::int32_t sum = 0;
  const bool overflow = __builtin_add_overflow(std::int32_t{0x4c014}, std::int32_t{0xcc}, &sum);
  vorn_test::check(!overflow, "0x4c014 + 0xcc fits in 32 signed bits");
  check_eq(sum, std::int32_t{0x4c0e0});
  check_eq(must_succeed(align_address(0x4c0e0, 16)), 0x4c0e0u);
}

}  // namespace vorn_elf::tests
#endif
