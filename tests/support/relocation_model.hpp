// An independent model of the Korvane relocation fields, for checking
// apply_relocation's successes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "vorn_elf/vorn_elf.hpp"

namespace test_support {

// The field of each defined type: its width in bytes and the bits it owns.
struct Field {
  unsigned width;
  std::uint64_t mask;
};

inline std::optional<Field> field_of(std::uint32_t type) {
  using namespace vorn_elf;
  switch (type) {
    case RELOC_8: return Field{1, 0xff};
    case RELOC_16:
    case RELOC_16_IMAGE_S2:
    case RELOC_16_S3:
    case RELOC_16_S4:
    case RELOC_16_S5: return Field{2, 0xffff};
    case RELOC_20: return Field{4, 0xfffff};
    case RELOC_21: return Field{4, 0x1fffff};
    case RELOC_18_S2: return Field{4, 0x3ffff};
    case RELOC_19_S2: return Field{4, 0x7ffff};
    case RELOC_RUN: return Field{4, 0xf0fff};
    case RELOC_32: return Field{4, 0xffffffff};
    case RELOC_64: return Field{8, UINT64_MAX};
    default: return std::nullopt;
  }
}

// The number a successful relocation must have stored.
inline std::uint64_t encoded_number(std::uint32_t type, std::uint64_t value, std::uint32_t base) {
  using namespace vorn_elf;
  switch (type) {
    case RELOC_16_IMAGE_S2: return (value - base) / 4;
    case RELOC_RUN: return (value - base) >> 2;
    case RELOC_18_S2:
    case RELOC_19_S2: return value / 4;
    case RELOC_16_S3: return value / 8;
    case RELOC_16_S4: return value / 16;
    case RELOC_16_S5: return value / 32;
    default: return value;
  }
}

inline std::uint64_t decode_field(std::uint32_t type, std::uint64_t raw) {
  if (type == vorn_elf::RELOC_RUN) return ((raw >> 4) & 0xf000) | (raw & 0x0fff);
  return raw & field_of(type)->mask;
}

inline std::uint64_t load_field(std::span<const std::uint8_t> image, std::uint64_t offset,
                                unsigned width) {
  std::uint64_t raw = 0;
  for (unsigned i = 0; i < width; ++i) raw |= std::uint64_t{image[offset + i]} << (8 * i);
  return raw;
}

// Whether after differs from before only in the field's bits.
inline bool only_field_changed(std::span<const std::uint8_t> before,
                               std::span<const std::uint8_t> after, std::uint64_t offset,
                               const Field& field) {
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool inside = i >= offset && i - offset < field.width;
    const auto bits = inside ? (field.mask >> (8 * (i - offset))) & 0xff : 0;
    if ((after[i] & ~bits & 0xff) != (before[i] & ~bits & 0xff)) return false;
  }
  return true;
}

}  // namespace test_support
