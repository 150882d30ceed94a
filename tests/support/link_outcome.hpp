// What a call that returns a number or a Link error gave, against what it
// should give.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>

#include "vorn_elf/vorn_elf.hpp"

namespace test_support {

inline std::string describe(const vorn_elf::ElfError& error) {
  return std::get<vorn_elf::Link>(error).message;
}

// The number, or the failure's message.
template <class T>
void expect_outcome(const std::expected<T, vorn_elf::ElfError>& result,
                    const std::optional<T>& aligned, const char* message) {
  if (aligned) {
    ASSERT_TRUE(result) << describe(result.error());
    EXPECT_EQ(*result, *aligned);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(describe(result.error()), message);
  }
}

}  // namespace test_support
