// VORN_TEST_REPEAT: the selection again and again, up to the first failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

struct RepeatCase {
  const char* repeat;
  const char* filter;
  int status;
  std::vector<std::string> shown;  // in this order
  std::vector<std::string> absent;
};

TEST(Repeat, PassesRunUntilTheFirstFailureAndTheReportNamesIt) {
  const RepeatCase cases[] = {
      {"2",
       "flaky::fails_on_third_run",
       0,
       {"pass 1 of 2\n\nrunning 1 test\n", "test result: ok.", "pass 2 of 2\n", "test result: ok."},
       {"failed\n", "pass 3"}},
      {"5",
       "flaky::fails_on_third_run",
       101,
       {"pass 1 of 5\n", "pass 2 of 5\n", "pass 3 of 5\n",
        "test flaky::fails_on_third_run ... FAILED\n", "test result: FAILED. 0 passed; 1 failed;",
        "pass 3 of 5 failed\n"},
       {"pass 4"}},
      {"until-failure",
       "flaky::fails_on_third_run",
       101,
       {"pass 1\n", "pass 3\n", "test result: FAILED.", "pass 3 failed\n"},
       {"pass 4"}},
      {"3", "flaky::fails", 101, {"pass 1 of 3\n", "pass 1 of 3 failed\n"}, {"pass 2"}},
      {"1", "flaky::fails_on_third_run", 0, {"running 1 test\n"}, {"pass 1"}},
  };
  for (const RepeatCase& each : cases) {
    SCOPED_TRACE(std::string(each.repeat) + " " + each.filter);
    const auto result =
        test_support::run_suite({"--exact", each.filter}, {{"VORN_TEST_REPEAT", each.repeat}});
    EXPECT_EQ(result.status, each.status) << result.out;
    std::size_t at = 0;
    for (const std::string& text : each.shown) {
      const auto found = result.out.find(text, at);
      EXPECT_NE(found, std::string::npos) << text << "\n" << result.out;
      if (found != std::string::npos) at = found + text.size();
    }
    for (const std::string& text : each.absent) {
      EXPECT_THAT(result.out, testing::Not(HasSubstr(text)));
    }
  }
}

// Setup and teardown run once around all passes.
TEST(Repeat, SetupAndTeardownRunOnce) {
  const auto result =
      test_support::run_suite({"--exact", "hooks::sees_the_setup"}, {{"VORN_TEST_REPEAT", "3"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, testing::StartsWith("setup on the main thread: yes\npass 1 of 3\n"));
  EXPECT_THAT(result.out, testing::EndsWith("\nteardown on the setup's thread: yes\n"));
  EXPECT_EQ(result.out.find("setup on"), result.out.rfind("setup on"));
}

TEST(Repeat, BadValuesAreRefused) {
  for (const char* value : {"0", "-1", "x", "until"}) {
    const auto result = test_support::run_suite({"hooks::"}, {{"VORN_TEST_REPEAT", value}});
    EXPECT_EQ(result.status, 101) << value;
    EXPECT_EQ(result.out, "") << value;
    EXPECT_EQ(result.err, "thread 'main' failed:\nVORN_TEST_REPEAT is `" + std::string(value) +
                              "`, should be a positive integer or `until-failure`\n");
  }
}

// A machine report on standard output: the pass lines go to standard error;
// JUnit, one document, is refused.
TEST(Repeat, MachineFormats) {
  const std::map<std::string, std::optional<std::string>> environment{
      {"VORN_TEST_REPEAT", "2"}, {"VORN_TEST_EXPERIMENTAL", "1"}};
  const auto json = test_support::run_suite(
      {"-Xexperimental", "--format", "json", "--exact", "hooks::sees_the_setup"}, environment);
  EXPECT_EQ(json.status, 0);
  EXPECT_THAT(json.err, HasSubstr("pass 1 of 2\n"));
  EXPECT_THAT(json.err, HasSubstr("pass 2 of 2\n"));
  EXPECT_THAT(json.out, testing::Not(HasSubstr("pass ")));
  const auto junit = test_support::run_suite({"-Xexperimental", "--format", "junit"}, environment);
  EXPECT_EQ(junit.status, 101);
  EXPECT_THAT(junit.err, HasSubstr("error: --format junit writes one document"));
}

}  // namespace
