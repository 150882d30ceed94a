// --ensure-time and VORN_TEST_TIME_UNIT: the warn and critical limits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/json_lines.hpp"
#include "support/subprocess.hpp"
#include "vorn_test/check.hpp"

namespace {

using nlohmann::json;
using test_support::run;
using test_support::run_in_process;
using testing::HasSubstr;
using vorn_test::TestEntry;

using test_support::json_lines;

constexpr std::string_view file = "tests/runner/time_limits_test.cpp";

void nothing() {}
void sleeps_30ms() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

constexpr TestEntry ok_entry = test_support::make_entry("suite::passes", &run<nothing>, file);
constexpr TestEntry slow = test_support::make_entry("suite::slow", &run<sleeps_30ms>, file);

// Every run here passes this variable together with -Xexperimental before using --ensure-time.
const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};

TEST(TimeLimits, WarnLimitMarksAndCriticalLimitFails) {
  auto env = unlocked;
  // The 30 ms test is over the 5 ms first limit but far under the 10000 ms second one. So it still
  // passes with status 0, and its line gains the time to three decimals and "(over warn limit)".
  env["VORN_TEST_TIME_UNIT"] = "5,10000";
  auto warned = run_in_process({&slow}, {"-Xexperimental", "--ensure-time"}, env);
  EXPECT_EQ(warned.status, 0);
  EXPECT_THAT(warned.out,
              testing::ContainsRegex(
                  "test suite::slow \\.\\.\\. ok <0\\.[0-9]{3}s> \\(over warn limit\\)\n"));
  // With "1,5" the 30 ms sleep passes the 5 ms critical limit. The run exits 101, yet
  // suite::passes still reports ok, so the limit fails only the test that is over it.
  env["VORN_TEST_TIME_UNIT"] = "1,5";
  auto failed = run_in_process({&slow, &ok_entry}, {"-Xexperimental", "--ensure-time"}, env);
  EXPECT_EQ(failed.status, 101);
  EXPECT_THAT(failed.out, HasSubstr("test suite::slow ... FAILED"));
  EXPECT_THAT(failed.out, HasSubstr("over its critical time limit of 5 ms"));
  // A test under the warn limit gets a plain ok line, with no time shown.
  EXPECT_THAT(failed.out, HasSubstr("test suite::passes ... ok\n"));
}

void fails_a_check() { vorn_test::check(false, "fails on purpose"); }

constexpr TestEntry slow_first = test_support::make_entry("a::slow", &run<sleeps_30ms>, file);
constexpr TestEntry failing_first = test_support::make_entry("a::fails", &run<fails_a_check>, file);
constexpr TestEntry second = test_support::make_entry("b::second", &run<nothing>, file);
constexpr TestEntry third = test_support::make_entry("c::third", &run<nothing>, file);

// A test over its critical limit stops a fail-fast run as a failed check does:
// the verdict is settled before fail-fast reads it.
TEST(TimeLimits, CriticalLimitStopsAFailFastRunLikeAFailedCheck) {
  struct Case {
    const char* what;
    const TestEntry* first;
    const char* failure;
  };
  for (const Case c : {Case{"critical limit", &slow_first, "over its critical time limit of 5 ms"},
                       Case{"failed check", &failing_first, "fails on purpose"}}) {
    auto env = unlocked;
    env["VORN_TEST_TIME_UNIT"] = "1,5";
    // One thread and --fail-fast make tests start in table order and stop at the first failure.
    // JSON output lets the events be counted.
    auto result = run_in_process(
        {c.first, &second, &third},
        {"-Xexperimental", "--ensure-time", "--fail-fast", "--test-threads", "1", "--format",
         "json"},
        env);
    EXPECT_EQ(result.status, 101) << c.what;
    EXPECT_THAT(result.out, HasSubstr(c.failure)) << c.what;
    const auto lines = json_lines(result.out);
    std::vector<std::string> started;
    std::vector<std::string> not_run;
    for (const json& line : lines) {
      if (line["event"] == "test_started") started.push_back(line["name"]);
      if (line["event"] == "test_not_run") not_run.push_back(line["name"]);
    }
    // Only the first test started. The other two appear as test_not_run, and the last line counts
    // 1 failed and 2 not run, the same for either cause.
    EXPECT_EQ(started, std::vector<std::string>{std::string(c.first->name)}) << c.what;
    EXPECT_EQ(not_run, (std::vector<std::string>{"b::second", "c::third"})) << c.what;
    // Checked before lines.back(), which on an empty vector would be undefined.
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines.back()["failed"], 1) << c.what;
    EXPECT_EQ(lines.back()["not_run"], 2) << c.what;
  }
}

TEST(TimeLimits, BadLimitsAreRefused) {
  // Empty, non-numeric, a single number, a first limit above the second, a zero first limit and a
  // non-numeric second limit. Each one is refused with 101 and the raw value quoted, and no report
  // output.
  for (const char* value : {"", "abc", "50", "100,50", "0,10", "5,x"}) {
    auto env = unlocked;
    env["VORN_TEST_TIME_UNIT"] = value;
    auto result = run_in_process({&ok_entry}, {"-Xexperimental", "--ensure-time"}, env);
    EXPECT_EQ(result.status, 101) << value;
    EXPECT_THAT(result.err, HasSubstr(std::string("VORN_TEST_TIME_UNIT is `") + value + "`"));
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
