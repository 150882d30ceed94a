// Captured output: a flood of it is shown as its first and last MiB, with
// the bytes left out counted, in bounded memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/subprocess.hpp"

namespace {

TEST(Capture, HundredMegabytesAreShownAsHeadAndTailWithBoundedMemory) {
  auto result = test_support::run({VORN_FIXTURE_EXE, {}, {{"FIXTURE_TABLE", "flood"}}});
  EXPECT_EQ(result.status, 101);
  const std::size_t flood = 1600u * 64 * 1024;
  const std::size_t kept = std::size_t{2} << 20;
  EXPECT_LT(result.out.size(), kept + 64 * 1024);
  EXPECT_THAT(result.out, testing::HasSubstr("bytes of output left out ...]\n"));
  // The failure's report follows the flood: both are in the tail.
  EXPECT_GT(flood, kept);
  EXPECT_NE(result.out.find(std::string(1000, 'x') + "\nthread 'flood::hundred_megabytes' failed"),
            std::string::npos);
  EXPECT_LT(result.max_rss_kib, 3 * 100 * 1024 + 64 * 1024) << "peak RSS in KiB";
}

}  // namespace
