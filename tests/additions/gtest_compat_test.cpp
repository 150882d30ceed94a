// The GoogleTest compat header: names as listed, each form's outcome in
// thread and process mode, the streamed messages, fixtures and a main of
// the suite's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/listed_names.hpp"
#include "support/subprocess.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

using test_support::listed_names;

// Names come out in sorted order, parameterised ones prefixed by their instantiation name and
// suffixed by an index or the name generator's result.
TEST(GtestCompat, EveryFormIsListedByItsGoogleTestName) {
  EXPECT_THAT(
      listed_names(VORN_GTEST_FORMS_EXE),
      testing::ElementsAre(
          "Counted.SuiteSetUpOnceAgainPasses", "Counted.SuiteSetUpOncePasses",
          "Environment.SetUpBeforeTestsPasses", "Forms.AddFailureFails", "Forms.CharPointersPasses",
          "Forms.DeathFails", "Forms.DeathPasses", "Forms.FatalFails", "Forms.NonFatalFails",
          "Forms.Passes", "Forms.PrintToFails", "Forms.ScopedTraceFails", "Forms.SkipSkips",
          "Pairs.CombinedPasses/0", "Pairs.CombinedPasses/1", "Pairs.CombinedPasses/2",
          "Pairs.CombinedPasses/3", "Ranged/Param.PositivePasses/n1",
          "Ranged/Param.PositivePasses/n4", "SetUpAsserts.BodySkippedFails",
          "Small/Param.PositivePasses/0", "Small/Param.PositivePasses/1",
          "Small/Param.PositivePasses/2", "Typed/0.ZeroPasses", "Typed/1.ZeroPasses"));
}

// The ok and FAILED lines must end at the newline, while the ignored line is matched without one,
// so text after "ignored" on that line still matches.
std::string expected_line(const std::string& name) {
  if (name.find("Fails") != std::string::npos) return "test " + name + " ... FAILED\n";
  if (name.find("Skips") != std::string::npos) return "test " + name + " ... ignored";
  return "test " + name + " ... ok\n";
}

class GtestCompatModes : public testing::TestWithParam<bool> {};

// The parameter selects process mode through VORN_TEST_PROCESSES; status 101 is expected because
// the forms executable has failing tests, and the streamed texts checked below come from failure
// messages that must reach the output in both modes.
TEST_P(GtestCompatModes, EachTestEndsAsItsNameSays) {
  test_support::Invocation invocation{VORN_GTEST_FORMS_EXE, {"--test-threads", "4"}};
  if (GetParam()) invocation.environment["VORN_TEST_PROCESSES"] = "1";
  const auto result = test_support::run(invocation);
  EXPECT_EQ(result.status, 101);
  for (const std::string& name : listed_names(VORN_GTEST_FORMS_EXE)) {
    EXPECT_THAT(result.out, HasSubstr(expected_line(name)));
  }
  EXPECT_THAT(result.out, HasSubstr("streamed 42"));
  EXPECT_THAT(result.out, HasSubstr("helper"));
  EXPECT_THAT(result.out, HasSubstr("in the trace"));
  EXPECT_THAT(result.out, HasSubstr("Point(3, 4)"));
}
INSTANTIATE_TEST_SUITE_P(ThreadAndProcess, GtestCompatModes, testing::Bool());

// Runs a single test by exact name with --nocapture, so whatever it prints to standard output
// appears in out directly.
test_support::ProcessResult run_one(const std::string& name) {
  return test_support::run({VORN_GTEST_FORMS_EXE, {"--exact", name, "--nocapture"}});
}

TEST(GtestCompat, ExpectGoesOnAfterAFailure) {
  // The text printed after the failed EXPECT_EQ shows the body kept running.
  EXPECT_THAT(run_one("Forms.NonFatalFails").out, HasSubstr("went on\n"));
}

TEST(GtestCompat, AssertReturnsFromItsFunctionOnly) {
  // The expected line shows HasFatalFailure is true while the increment after ASSERT_TRUE in the
  // helper never ran.
  EXPECT_THAT(run_one("Forms.FatalFails").out, HasSubstr("fatal 1 after 0\n"));
}

TEST(GtestCompat, FailedSetUpSkipsTheBodyAndTearsDown) {
  const auto result = run_one("SetUpAsserts.BodySkippedFails");
  EXPECT_THAT(result.out, HasSubstr("TearDown after failed SetUp\n"));
  // TearDown output must appear even though the body's output must not.
  EXPECT_THAT(result.out, Not(HasSubstr("body ran")));
}

TEST(GtestCompat, FixtureSetsUpAndTearsDownAroundTheBody) {
  EXPECT_THAT(run_one("Counted.SuiteSetUpOncePasses").out, HasSubstr("SetUp\nTearDown\n"));
}

TEST(GtestCompat, OwnMainRunsTheRunnerWithItsCommandLine) {
  const auto listed = test_support::run({VORN_GTEST_MAIN_EXE, {"--list"}});
  EXPECT_EQ(listed.status, 0);
  // Listing exits 0 even though one test fails; running every test with no arguments exits 101.
  EXPECT_THAT(listed.out, HasSubstr("OwnMain.Fails: test\nOwnMain.Passes: test\n"));
  const auto ran = test_support::run({VORN_GTEST_MAIN_EXE, {"--exact", "OwnMain.Passes"}});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_THAT(ran.out, HasSubstr("test OwnMain.Passes ... ok\n"));
  const auto failed = test_support::run({VORN_GTEST_MAIN_EXE, {}});
  EXPECT_EQ(failed.status, 101);
}

}  // namespace
