// Many tests on many threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/subprocess.hpp"

namespace {

using testing::HasSubstr;

TEST(Scale, TenThousandTestsOnSixtyFourThreads) {
  auto result = test_support::run(
      {VORN_FIXTURE_EXE, {"--test-threads", "64", "-q"}, {{"FIXTURE_TABLE", "scale"}}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("test result: ok. 10000 passed; 0 failed;"));
  // The terse report ends each line of 87 marks with a count, so this is the first count of the
  // 10000 tests.
  EXPECT_THAT(result.out, HasSubstr(" 87/10000\n"));
}

}  // namespace
