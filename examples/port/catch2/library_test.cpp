// Two tests in a static archive.
#include <catch2/catch.hpp>
#include <vorn_elf/vorn_elf.hpp>

TEST_CASE("library: aligns an address") {
  auto aligned = vorn_elf::align_address(0x4c0dc, 16);
  REQUIRE(aligned);
  CHECK(*aligned == 0x4c0e0u);
}

TEST_CASE("library: refuses odd alignment") { CHECK_FALSE(vorn_elf::align_address(16, 3)); }
