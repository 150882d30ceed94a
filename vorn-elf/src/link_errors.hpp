// The Link errors of the module's patching operations, built out of line so
// that the success paths need no frame.
#pragma once

#include <cstdint>
#include <expected>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::detail {

using Result = std::expected<void, ElfError>;

[[gnu::cold]] ElfError link_error(const char* message);
// "unknown Korvane relocation {}".
[[gnu::cold]] ElfError unknown_relocation(std::uint32_t relocation);
// "unrepresentable relocation type {} value 0x{:x}".
[[gnu::cold]] ElfError unrepresentable(std::uint32_t relocation, std::uint64_t value);
// "relocation outside section".
[[gnu::cold]] ElfError outside_section();

[[gnu::cold]] Result fail_unrepresentable(std::uint32_t relocation, std::uint64_t value);
[[gnu::cold]] Result fail_unknown(std::uint32_t relocation);
[[gnu::cold]] Result fail_outside();
[[gnu::cold]] Result fail_with(ElfError&& error);

}  // namespace vorn_elf::detail
