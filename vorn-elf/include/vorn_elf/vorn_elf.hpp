// vorn_elf: Korvane relocation patching and section alignment on byte images.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "vorn_elf/error.hpp"
#include "vorn_elf/export.hpp"
#include "vorn_elf/relocation.hpp"

namespace vorn_elf {

// The little-endian word at offset, or "relocation outside section".
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::uint32_t, ElfError> read_u32(
    std::span<const std::uint8_t> image, std::uint64_t offset);

// Stores bytes at offset, all of them or none.
[[nodiscard]] VORN_ELF_EXPORT std::expected<void, ElfError> write(
    std::span<std::uint8_t> image, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// The smallest multiple of a power-of-two alignment not below value.
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::uint64_t, ElfError> align(std::uint64_t value,
                                                                           std::uint64_t alignment);

// align() for a 32-bit absolute address; the result must fit 32 bits.
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::uint32_t, ElfError> align_address(
    std::uint32_t address, std::uint64_t alignment);

}  // namespace vorn_elf
