// What the relocation fuzz targets share: their check, the message of an
// error and the offsets they try.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "vorn_elf/vorn_elf.hpp"

namespace fuzz {

inline void require(bool condition) {
  if (!condition) std::abort();
}

inline const std::string& message_of(const vorn_elf::ElfError& error) {
  require(std::holds_alternative<vorn_elf::Link>(error));
  return std::get<vorn_elf::Link>(error).message;
}

// Offsets near the top of the range, as well as in and just past the image.
inline std::uint64_t decode_offset(std::uint64_t raw, std::size_t size) {
  switch (raw & 3) {
    case 0: return UINT64_MAX - ((raw >> 2) & 15);
    case 1: return raw >> 2;
    default: return (raw >> 2) % (size + 9);
  }
}

}  // namespace fuzz
