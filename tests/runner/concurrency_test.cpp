// Serial tests run alone; a group's tests run at most its limit at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

// The fixture's tests check what runs beside them: the serial ones that
// they run alone, the free ones that four run at once, the pool's that two
// do and never three. The report is the usual one.
TEST(SerialAndGroups, TestsRunAloneOrWithinTheirGroupsLimit) {
  for (const char* threads : {"8", "3"}) {
    SCOPED_TRACE(threads);
    const bool four_at_once = std::string(threads) == "8";
    const auto result = test_support::run_suite(
        {"--test-threads", threads, "concurrency::", "--skip", four_at_once ? "-" : "b_free"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_THAT(result.out, HasSubstr(four_at_once ? "running 10 tests\n" : "running 6 tests\n"));
    EXPECT_THAT(result.out, HasSubstr("test concurrency::c_serial ... ok\n"));
    EXPECT_THAT(result.out,
                HasSubstr(four_at_once ? "test result: ok. 10 passed; 0 failed; 0 ignored;"
                                       : "test result: ok. 6 passed; 0 failed; 0 ignored;"));
  }
}

void pass() {}

TEST(SerialAndGroups, AGroupWithTwoLimitsIsRefused) {
  auto first = test_support::make_entry("g::first", &test_support::run<pass>, "f.cpp");
  auto second = test_support::make_entry("g::second", &test_support::run<pass>, "f.cpp");
  first.concurrency = {false, "db", 1};
  second.concurrency = {false, "db", 2};
  const auto result = test_support::run_in_process({&first, &second}, {});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err, "error: invalid test table: the group `db` has the limits 1 and 2\n");
}

TEST(SerialAndGroups, AGroupWithoutALimitIsRefused) {
  auto entry = test_support::make_entry("g::only", &test_support::run<pass>, "f.cpp");
  entry.concurrency = {false, "db", 0};
  const auto result = test_support::run_in_process({&entry}, {});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err,
            "error: invalid test table: entry 0 is in the group `db` with a limit of 0\n");
}

}  // namespace
