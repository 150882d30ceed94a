// A project's listener (VORN_TEST_LISTENER in the suite fixture): the events
// it is told and the records they carry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/report_dir.hpp"
#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

// Runs the suite fixture with FIXTURE_EVENTS pointing at a file in the report directory, then
// reads back the lines the project's listener wrote there. Each test compares those lines, or
// parts of them, with the events expected for one mode: a normal run, fail-fast, tests in child
// processes, and a listing.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using Listeners = test_support::ReportDir;

TEST_F(Listeners, AreToldEveryEventWithTheCompleteRecord) {
  const std::string events = path("events");
  const auto result = test_support::run_suite(
      {"--test-threads", "1", "sections::failure_names_its_path", "hooks::"},
      {{"FIXTURE_EVENTS", events}});
  EXPECT_EQ(result.status, 101);
  // Events come in name order (hooks before sections), not in the order the filters were given.
  // The failing test's record adds an indented failure line with the location, the expression,
  // both values and the section path.
  EXPECT_EQ(read_file(events),
            "run_started 2\n"
            "test_started hooks::sees_the_setup lane 0\n"
            "attempt_finished hooks::sees_the_setup 1\n"
            "test_finished hooks::sees_the_setup passed lane 0 pid own attempts 1 timed\n"
            "test_started sections::failure_names_its_path lane 0\n"
            "attempt_finished sections::failure_names_its_path 1\n"
            "test_finished sections::failure_names_its_path failed lane 0 pid own "
            "attempts 1 timed\n"
            "  failure suite_tests.cpp:99 `left == right` 1 2 section outer / second\n"
            "run_finished 1 passed 1 failed\n");
}

TEST_F(Listeners, HearOfTheTestsThatFailFastKeptFromStarting) {
  const std::string events = path("events");
  // flaky::fails sorts before hooks::, so it runs first. Its failure under --fail-fast keeps the
  // hooks test from starting, and the listener still hears of it.
  const auto result = test_support::run_suite(
      {"-Xexperimental", "--fail-fast", "--test-threads", "1", "flaky::fails", "hooks::"},
      {{"FIXTURE_EVENTS", events}, {"VORN_TEST_EXPERIMENTAL", "1"}});
  EXPECT_EQ(result.status, 101);
  const std::string told = read_file(events);
  EXPECT_THAT(told, HasSubstr("test_finished flaky::fails failed"));
  EXPECT_THAT(told, HasSubstr("test_not_run hooks::sees_the_setup\n"));
  // The tally counts only tests that ran, so the not-run test is in neither number.
  EXPECT_THAT(told, HasSubstr("run_finished 0 passed 1 failed\n"));
}

TEST_F(Listeners, InProcessModeCarryTheChildsPid) {
  const std::string events = path("events");
  const auto result = test_support::run_suite({"--test-threads", "1", "hooks::"},
                                              {{"FIXTURE_EVENTS", events},
                                               {"VORN_TEST_PROCESSES", "1"}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(read_file(events),
              HasSubstr("test_finished hooks::sees_the_setup passed lane 0 pid other "
                        "attempts 1 timed\n"));
}

TEST_F(Listeners, AreNotMadeForAList) {
  const std::string events = path("events");
  const auto result =
      test_support::run_suite({"--list", "hooks::"}, {{"FIXTURE_EVENTS", events}});
  EXPECT_EQ(result.status, 0);
  // A listing creates no listener, so the events file is never written and reading it yields no
  // text.
  EXPECT_EQ(read_file(events), "");
}

}  // namespace
