// Run setup and teardown: once around all tests, on the runner's thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

TEST(RunHooks, SetupRunsBeforeTheFirstTestAndTeardownAfterTheLast) {
  const auto result = test_support::run_suite({"hooks::", "generated::"});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, testing::StartsWith("setup on the main thread: yes\n"));
  EXPECT_THAT(result.out, HasSubstr("test hooks::sees_the_setup ... ok\n"));
  EXPECT_THAT(result.out, testing::EndsWith("s\n\nteardown on the setup's thread: yes\n"));
}

TEST(RunHooks, AFailedSetupFailsTheRunWithItsMessageAndRunsNoTest) {
  const auto result = test_support::run_suite({"hooks::"}, {{"FIXTURE_SETUP", "fail"}});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "setup on the main thread: yes\nteardown on the setup's thread: no\n");
  EXPECT_THAT(result.err, HasSubstr("thread 'main' failed at "));
  EXPECT_THAT(result.err,
              testing::EndsWith("error: run setup `hooks::open_store` failed: check failed: the "
                                "store opens\n"));
}

TEST(RunHooks, AFailedTeardownFailsThePassingRun) {
  const auto result = test_support::run_suite({"hooks::"}, {{"FIXTURE_TEARDOWN", "fail"}});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("test result: ok. 1 passed;"));
  EXPECT_THAT(result.err,
              testing::EndsWith("error: run teardown `hooks::close_store` failed: check failed: "
                                "the store closes\n"));
}

TEST(RunHooks, AListRunsNeither) {
  const auto result = test_support::run_suite({"--list", "hooks::"}, {{"FIXTURE_SETUP", "fail"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "hooks::sees_the_setup: test\n\n1 test, 0 benchmarks\n");
}

}  // namespace
