// Korvane relocations: the types, patching a field and the queries that
// answer from the same tests and layouts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorn_elf/error.hpp"
#include "vorn_elf/export.hpp"

namespace vorn_elf {

// Korvane relocation types, one constant per row of relocation_types.def.
#define VORN_RELOC(name, number, ...) inline constexpr std::uint32_t name = number;
#include "relocation_types.def"
#undef VORN_RELOC

// The name of a defined type ("RELOC_18_S2" for 7); none for any other number.
[[nodiscard]] VORN_ELF_EXPORT std::optional<std::string_view> relocation_name(
    std::uint32_t relocation) noexcept;
// Encodes value into the field of a Korvane relocation at offset.
[[nodiscard]] VORN_ELF_EXPORT std::expected<void, ElfError> apply_relocation(
    std::span<std::uint8_t> image, std::uint64_t offset, std::uint32_t relocation,
    std::uint64_t value, std::uint32_t image_base);

// One relocation of a batch: the arguments of apply_relocation that change
// from one relocation of an image to the next.
struct Relocation {
  std::uint64_t offset;
  std::uint32_t relocation;
  std::uint64_t value;
};

// A relocation of a batch that failed: its index in the batch and the error
// apply_relocation gives for it.
struct RelocationFailure {
  std::size_t index;
  ElfError error;
};

// A batch in which some relocations failed. The relocations from examined on
// were not tried: the error limit was reached at index examined - 1.
struct RelocationErrors {
  std::size_t applied;
  std::size_t examined;
  std::vector<RelocationFailure> failures;  // in index order
};

// Gives no limit to apply_relocations.
inline constexpr std::size_t no_error_limit = 0;

// apply_relocation of each relocation in order, in one pass, with the same
// tests and messages: each is applied whole or not at all, and a failure does
// not stop the batch. After error_limit failures (no_error_limit: never) the
// batch stops. Returns the number applied when all were, else the failures.
// Allocates only on failure.
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::size_t, RelocationErrors> apply_relocations(
    std::span<std::uint8_t> image, std::span<const Relocation> relocations,
    std::uint32_t image_base, std::size_t error_limit);

// The values a type accepts: exactly lowest, lowest + step, lowest + 2 * step
// and so on up to highest.
struct RelocationRange {
  std::uint64_t lowest;
  std::uint64_t highest;
  std::uint64_t step;
};

// The field a type patches: width bytes at the offset, read as a little-endian
// number, of which mask holds the bits a patch changes. The value is stored
// divided by scale, less the image base first when image_relative.
struct RelocationField {
  unsigned width;
  std::uint64_t mask;
  std::uint32_t scale;
  bool image_relative;
};

// The value the field at offset holds, as apply_relocation took it: scaled
// back, and plus image_base for the image-relative types. Every value that
// apply_relocation stored decodes to itself, with two exceptions: RELOC_NONE
// has no field and decodes to 0; RELOC_RUN at an image_base that is not a
// multiple of 4 drops the low two bits of the value less the base, and
// decodes to image_base plus that difference rounded down to a multiple of 4.
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::uint64_t, ElfError> decode_relocation(
    std::span<const std::uint8_t> image, std::uint64_t offset, std::uint32_t relocation,
    std::uint32_t image_base);

// The value tests of apply_relocation alone, with its messages: it succeeds
// exactly when apply_relocation would on an image that holds the field.
[[nodiscard]] VORN_ELF_EXPORT std::expected<void, ElfError> check_relocation(
    std::uint32_t relocation, std::uint64_t value, std::uint32_t image_base);

// The values apply_relocation accepts for a type at image_base.
[[nodiscard]] VORN_ELF_EXPORT std::expected<RelocationRange, ElfError> relocation_range(
    std::uint32_t relocation, std::uint32_t image_base);

// The field of a type; RELOC_NONE has none (width 0, mask 0).
[[nodiscard]] VORN_ELF_EXPORT std::expected<RelocationField, ElfError> relocation_field(
    std::uint32_t relocation);

}  // namespace vorn_elf
