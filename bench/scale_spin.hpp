// The synthetic test body of the scale benchmarks: SCALE_SPIN volatile adds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

// The number of tests without SCALE_TESTS; a build for CTest's discovery,
// which runs the executable without the variable, fixes its own.
#ifndef SCALE_DEFAULT_TESTS
#define SCALE_DEFAULT_TESTS 10000
#endif

namespace bench {

inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

inline void spin(std::uint64_t iterations) {
  volatile std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < iterations; ++i) sum = sum + i;
}

inline std::string test_name(std::uint64_t index) {
  std::string digits = std::to_string(index);
  return "scale::t" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

}  // namespace bench
