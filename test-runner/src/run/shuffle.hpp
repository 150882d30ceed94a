// --shuffle: a start order fixed by a seed.
#pragma once

#include <cstdint>
#include <vector>

#include "run/selection.hpp"

namespace vorn_test::detail {

// Fisher-Yates from the last position down, each index drawn as
// next() % (i + 1) from SplitMix64 seeded with seed.
void shuffle_order(std::vector<SelectedTest>& order, std::uint64_t seed);

// A fresh seed for a shuffled run without one.
[[nodiscard]] std::uint64_t draw_seed();

}  // namespace vorn_test::detail
