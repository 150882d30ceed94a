// The peer: SCALE_TESTS synthetic tests registered at run time in GoogleTest.
#include <gtest/gtest.h>

#include "scale_spin.hpp"

namespace {

// Shared by every SpinTest; main sets it from SCALE_SPIN before RUN_ALL_TESTS, so each test body
// spins the same count.
std::uint64_t spin_iterations = 0;

class SpinTest : public testing::Test {
 public:
  void TestBody() override { bench::spin(spin_iterations); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  spin_iterations = bench::env_number("SCALE_SPIN", 0);
  const std::uint64_t count = bench::env_number("SCALE_TESTS", SCALE_DEFAULT_TESTS);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each of the count tests goes into suite "scale" under the zero-padded name from test_name,
    // and the factory makes a fresh SpinTest for each run.
    testing::RegisterTest("scale", bench::test_name(i).c_str(), nullptr, nullptr, __FILE__,
                          __LINE__, []() -> testing::Test* { return new SpinTest; });
  }
  return RUN_ALL_TESTS();
}
