// The work of one synthetic test of the suite shapes, the same for every
// framework: CPU only (no files), a number, a text and a list to check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shape {

struct Facts {
  std::uint64_t number;
  std::string text;
  std::vector<int> values;
};

// spin volatile adds, then the facts of test index.
inline Facts work(int index, std::uint64_t spin) {
  volatile std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < spin; ++i) sum = sum + i;
  Facts facts{static_cast<std::uint64_t>(sum) % 7 + static_cast<std::uint64_t>(index),
              "case " + std::to_string(index),
              {}};
  for (int i = 0; i < 8; ++i) facts.values.push_back(index + i);
  return facts;
}

inline std::uint64_t expected_number(int index, std::uint64_t spin) {
  const std::uint64_t sum = spin == 0 ? 0 : spin * (spin - 1) / 2;
  return sum % 7 + static_cast<std::uint64_t>(index);
}

inline std::vector<int> expected_values(int index) {
  std::vector<int> values;
  for (int i = 0; i < 8; ++i) values.push_back(index + i);
  return values;
}

}  // namespace shape
