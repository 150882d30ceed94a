// Two tests in a static archive.
#include <gtest/gtest.h>

#include <vorn_elf/vorn_elf.hpp>

// 0x4c0dc rounded up to a multiple of 16 is 0x4c0e0.
TEST(Library, AlignsAnAddress) {
  auto aligned = vorn_elf::align_address(0x4c0dc, 16);
  ASSERT_TRUE(aligned.has_value()) << aligned.error();
  EXPECT_EQ(*aligned, 0x4c0e0u);
}

// Alignment 3 yields an error rather than a value.
TEST(Library, RefusesOddAlignment) {
  EXPECT_FALSE(vorn_elf::align_address(16, 3).has_value());
}
