/*
 * Reorders the selected tests by a Fisher-Yates shuffle driven by a SplitMix64 generator, so one
 * seed always gives one order; draw_seed supplies a seed when none is given.
 */
#include "run/shuffle.hpp"

#include <chrono>
#include <random>
#include <utility>

namespace vorn_test::detail {
namespace {

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

}  // namespace

void shuffle_order(std::vector<SelectedTest>& order, std::uint64_t seed) {
  SplitMix64 random(seed);
  // Each step swaps position i-1 with an index drawn from 0 to i-1; orders of size 0 and 1 stay as
  // they are.
  for (std::size_t i = order.size(); i > 1; --i) {
    const std::size_t j = random.next() % i;
    std::swap(order[i - 1], order[j]);
  }
}

std::uint64_t draw_seed() {
  std::random_device device;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return (std::uint64_t{device()} << 32 ^ device()) ^ now;
}

}  // namespace vorn_test::detail
