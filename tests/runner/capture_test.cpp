// Captured output: a flood of it is shown whole with bounded memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/subprocess.hpp"

namespace {

TEST(Capture, HundredMegabytesAreShownWholeWithBoundedMemory) {
  auto result = test_support::run({VORN_FIXTURE_EXE, {}, {{"FIXTURE_TABLE", "flood"}}});
  EXPECT_EQ(result.status, 101);
  const std::size_t flood = 1600u * 64 * 1024;
  EXPECT_GT(result.out.size(), flood);
  EXPECT_NE(result.out.find(std::string(1000, 'x') + "\nthread 'flood::hundred_megabytes' failed"),
            std::string::npos);
  EXPECT_LT(result.max_rss_kib, 3 * 100 * 1024 + 64 * 1024) << "peak RSS in KiB";
}

}  // namespace
