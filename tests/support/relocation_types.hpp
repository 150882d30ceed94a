// The relocation type numbers the tests walk: every defined type, from the
// module's list, and numbers around them that name no type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"

namespace test_support {

inline constexpr std::uint32_t defined_types[] = {
#define VORN_RELOC(name, number, ...) vorn_elf::name,
#include "vorn_elf/relocation_types.def"
#undef VORN_RELOC
};

inline bool is_defined(std::uint32_t type) {
  return std::ranges::find(defined_types, type) != std::end(defined_types);
}

// The gaps below the highest defined type, the two numbers above it and the
// largest number.
inline std::vector<std::uint32_t> undefined_types() {
  std::vector<std::uint32_t> types;
  const std::uint32_t highest = std::ranges::max(defined_types);
  for (std::uint32_t type = 0; type <= highest + 2; ++type) {
    if (!is_defined(type)) types.push_back(type);
  }
  types.push_back(UINT32_MAX);
  return types;
}

// The type's name, or "type_N" for a number that names none.
inline std::string type_label(std::uint32_t type) {
  const auto name = vorn_elf::relocation_name(type);
  return name ? std::string(*name) : "type_" + std::to_string(type);
}

}  // namespace test_support
