// Patches a 32-bit relocation into a small image and prints the word.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "vorn_elf/version.hpp"
#include "vorn_elf/vorn_elf.hpp"

int main() {
  std::array<std::uint8_t, 8> image{};
  auto patched = vorn_elf::apply_relocation(image, 4, vorn_elf::RELOC_32, 0x12345678, 0);
  if (!patched) {
    std::cerr << "error: " << patched.error() << "\n";
    return 1;
  }
  auto word = vorn_elf::read_u32(image, 4);
  if (!word) {
    std::cerr << "error: " << word.error() << "\n";
    return 1;
  }
  std::printf("vorn_elf %s: word at 4 is 0x%08x\n", VORN_ELF_VERSION_STRING, *word);
  return 0;
}
