// Bounds-tested little-endian access to image bytes, inlined into the
// relocation operations.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "link_errors.hpp"

namespace vorn_elf::detail {

// offset + width <= size, without forming the sum.
constexpr bool field_inside(std::size_t size, std::uint64_t offset, std::uint64_t width) noexcept {
  return width <= size && offset <= size - width;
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

// The bodies of read_u32 and write.
[[gnu::always_inline]] inline std::expected<std::uint32_t, ElfError> read_word(
    std::span<const std::uint8_t> image, std::uint64_t offset) {
  if (!field_inside(image.size(), offset, 4)) [[unlikely]] {
    return std::unexpected(outside_section());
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

// The width (at most 8) bytes from at on, as a little-endian number.
inline std::uint64_t load_number(const std::uint8_t* at, unsigned width) noexcept {
  std::uint8_t bytes[8] = {};
  std::memcpy(bytes, at, width);
  return load_le<std::uint64_t>(bytes);
}

// Stores the low width (at most 8) bytes of number at offset, little-endian.
[[gnu::always_inline]] inline Result write_number(std::span<std::uint8_t> image,
                                                  std::uint64_t offset, std::uint64_t number,
                                                  unsigned width) {
  std::uint8_t bytes[8];
  store_le(bytes, number);
  return write_bytes(image, offset, std::span<const std::uint8_t>(bytes, width));
}

}  // namespace vorn_elf::detail
