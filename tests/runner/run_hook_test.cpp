// Run setup and teardown: once around all tests, on the runner's thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/json_lines.hpp"
#include "support/report_checks.hpp"
#include "support/report_dir.hpp"
#include "support/run_mode.hpp"
#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(RunHooks, SetupRunsBeforeTheFirstTestAndTeardownAfterTheLast) {
  // Status 101 is expected even though the hooks test passes. Setup's line must come before all
  // test output, and teardown's line must come after the summary, whose time ends in "s".
  const auto result = test_support::run_suite({"hooks::", "generated::"});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, testing::StartsWith("setup on the main thread: yes\n"));
  EXPECT_THAT(result.out, HasSubstr("test hooks::sees_the_setup ... ok\n"));
  EXPECT_THAT(result.out, testing::EndsWith("s\n\nteardown on the setup's thread: yes\n"));
}

TEST(RunHooks, AFailedSetupFailsTheRunWithItsMessageAndRunsNoTest) {
  const auto result = test_support::run_suite({"hooks::"}, {{"FIXTURE_SETUP", "fail"}});
  EXPECT_EQ(result.status, 101);
  // Stdout is exactly these two lines: no test result line and no summary, so no test ran.
  EXPECT_EQ(result.out, "setup on the main thread: yes\nteardown on the setup's thread: no\n");
  EXPECT_THAT(result.err, HasSubstr("thread 'main' failed at "));
  EXPECT_THAT(result.err,
              testing::EndsWith("error: run setup `hooks::open_store` failed: check failed: the "
                                "store opens\n"));
}

TEST(RunHooks, AFailedTeardownFailsThePassingRun) {
  const auto result = test_support::run_suite({"hooks::"}, {{"FIXTURE_TEARDOWN", "fail"}});
  EXPECT_EQ(result.status, 101);
  // The summary still says ok; only the teardown failure makes the status 101.
  EXPECT_THAT(result.out, HasSubstr("test result: ok. 1 passed;"));
  EXPECT_THAT(result.err,
              testing::EndsWith("error: run teardown `hooks::close_store` failed: check failed: "
                                "the store closes\n"));
}

TEST(RunHooks, AListRunsNeither) {
  // A setup told to fail would break the run, so exit status 0 shows --list never called it.
  const auto result = test_support::run_suite({"--list", "hooks::"}, {{"FIXTURE_SETUP", "fail"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "hooks::sees_the_setup: test\n\n1 test, 0 benchmarks\n");
}

// Run setup and teardown that end the process: every ending but the
// runner's own completes the report files and fails the run; the files are
// in place, never left as temporaries. On threads and in process mode.
namespace hook_endings {

using nlohmann::json;
using test_support::Invocation;
using test_support::read_file;
namespace fs = std::filesystem;

// The tests the endings run under: one passes, two fail.
const std::vector<std::string> selected = {"flaky::fails", "flaky::fails_on_third_run",
                                           "hooks::sees_the_setup"};

using test_support::json_lines;

// Sorted, so comparisons do not depend on event order; `selected` is already in sorted order.
std::vector<std::string> named(const std::vector<json>& events, std::string_view kind) {
  std::vector<std::string> names;
  for (const json& event : events) {
    if (event["event"] == kind) names.push_back(event.value("name", "-"));
  }
  std::sort(names.begin(), names.end());
  return names;
}

class HookEnd : public test_support::ReportDir {
 protected:
  // The two filters select the three tests in `selected`. Both report files and the marker path
  // are set. processes=true adds VORN_TEST_PROCESSES=1 for process mode.
  Invocation suite(const char* variable, const char* value, bool processes) {
    Invocation invocation{VORN_SUITE_EXE, {"--test-threads=1", "hooks::", "flaky::fails"}};
    invocation.environment = {{variable, value},
                              {"VORN_TEST_OUTPUT", "json:" + path("r.jsonl")},
                              {"XML_OUTPUT_FILE", path("r.xml")},
                              {"FIXTURE_STARTED", path("started")}};
    if (processes) invocation.environment["VORN_TEST_PROCESSES"] = "1";
    return invocation;
  }

  // Both reports whole and in place, with every selected test not run
  // for the reason given.
  void expect_nothing_ran(const std::string& reason) {
    // Counts must be 3 tests, all skipped, none failed or errored.
    EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
    const std::string xml = read_file(path("r.xml"));
    EXPECT_THAT(xml, HasSubstr("tests=\"3\" failures=\"0\" errors=\"0\" skipped=\"3\""));
    EXPECT_THAT(xml, HasSubstr("<skipped message=\"" + reason));
    const auto events = json_lines(read_file(path("r.jsonl")));
    EXPECT_EQ(named(events, "test_not_run"), selected);
    // No test_started event at all, so nothing began before the ending.
    EXPECT_EQ(named(events, "test_started"), std::vector<std::string>{});
    for (const json& event : events) {
      if (event["event"] == "test_not_run") {
        // Prefix match, so a case's reason may stop before the "(thread ... ended it)" suffix.
        EXPECT_THAT(event["message"].get<std::string>(), testing::StartsWith(reason));
      }
    }
  }

  void expect_no_temporary() {
    for (const std::string& name : files()) EXPECT_THAT(name, Not(HasSubstr(".vorn-report")));
  }
};

TEST_F(HookEnd, ASetupThatEndsTheProcessCompletesTheReportsWithNothingRun) {
  const struct {
    const char* how;
    int status;
    int signal;
    std::string said;  // on standard error
    std::string reason;
  } cases[] = {
      {"exit", 101, 0,
       "thread 'main' ended the process: exit was called in run setup "
       "`hooks::open_store`\n",
       "not run: the process ended before this test started (thread 'main' ended it)"},
      {"quick_exit", 101, 0,
       "ended the process: quick_exit was called in run setup "
       "`hooks::open_store`\n",
       "not run: the process ended before this test started"},
      {"exit_on_thread", 101, 0,
       "ended the process: exit was called in run setup "
       "`hooks::open_store`\n",
       "not run: the process ended before this test started"},
      {"pthread_exit", 101, 0,
       "thread 'main' ended the process: pthread_exit was called in run "
       "setup `hooks::open_store`\n",
       "not run: the process ended before this test started (thread 'main' ended it)"},
      {"segv", -1, SIGSEGV, "thread 'main' got SIGSEGV (invalid memory access) at address 0x0",
       "not run: the process ended before this test started (thread 'main' ended it)"},
      {"abort", -1, SIGABRT, "",
       "not run: the process ended before this test started (thread 'main' ended it)"},
  };
  // 2 modes × 6 endings = 12 runs, 10 when sanitized.
  for (const bool processes : {false, true}) {
    for (const auto& c : cases) {
      // A sanitizer reports the null store itself and ends the process its way.
      if (test_support::sanitized && std::string_view(c.how) == "segv") continue;
      SCOPED_TRACE(std::string(c.how) + (processes ? " in process mode" : " on threads"));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      const auto result = test_support::run(suite("FIXTURE_SETUP", c.how, processes));
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_EQ(result.signal, c.signal) << result.err;
      EXPECT_THAT(result.err, HasSubstr(c.said));
      // No "test " line on stdout, since no test ran.
      EXPECT_THAT(result.out, Not(HasSubstr("test ")));
      // Exactly the two reports: no "started" marker and no temporary report file left behind.
      EXPECT_EQ(files(), (std::vector<std::string>{"r.jsonl", "r.xml"}));
      expect_nothing_ran(c.reason);
    }
  }
}

// After the tests: their reports are in place, the status fails whatever
// the teardown's exit status.
TEST_F(HookEnd, ATeardownThatEndsTheProcessFailsTheRunAndKeepsTheReports) {
  const struct {
    const char* how;
    int status;
    int signal;
    std::string said;
  } cases[] = {
      {"exit", 101, 0,
       "thread 'main' ended the process: exit was called in run teardown "
       "`hooks::close_store`\n"},
      {"quick_exit", 101, 0, "quick_exit was called in run teardown `hooks::close_store`\n"},
      {"exit_on_thread", 101, 0, "exit was called in run teardown `hooks::close_store`\n"},
      {"pthread_exit", 101, 0, "pthread_exit was called in run teardown `hooks::close_store`\n"},
      {"segv", -1, SIGSEGV, "thread 'main' got SIGSEGV"},
      {"abort", -1, SIGABRT, ""},
  };
  for (const bool processes : {false, true}) {
    for (const auto& c : cases) {
      if (test_support::sanitized && std::string_view(c.how) == "segv") continue;
      SCOPED_TRACE(std::string(c.how) + (processes ? " in process mode" : " on threads"));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      // The teardown ends the process only after every test has run and reported.
      const auto result = test_support::run(suite("FIXTURE_TEARDOWN", c.how, processes));
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_EQ(result.signal, c.signal) << result.err;
      EXPECT_THAT(result.err, HasSubstr(c.said));
      EXPECT_EQ(files(), (std::vector<std::string>{"r.jsonl", "r.xml"}));
      EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
      const auto events = json_lines(read_file(path("r.jsonl")));
      ASSERT_FALSE(events.empty());
      // The JSON report ends with run_finished even though the process was ended afterwards.
      EXPECT_EQ(events.back()["event"], "run_finished");
      // A child runs the teardown too, and its ending is the test's.
      if (processes) continue;
      // On threads, the teardown ending adds no failed test: two passed and one failed, in stdout,
      // XML and JSON alike.
      EXPECT_THAT(result.out, HasSubstr("test result: FAILED. 2 passed; 1 failed;"));
      EXPECT_THAT(read_file(path("r.xml")),
                  HasSubstr("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"0\""));
      EXPECT_EQ(events.back()["failed"], 1);
    }
  }
}

// A test engine's time-out while the setup waits, at several moments after
// it began waiting: every time the run ends by the signal with both reports
// whole and nothing left behind.
TEST_F(HookEnd, TerminationWhileTheSetupWaitsCompletesTheReportsEveryTime) {
  // 2 modes × 6 delays = 12 runs, hitting the setup at different moments of its wait.
  for (const bool processes : {false, true}) {
    for (const int delay_ms : {0, 1, 3, 10, 30, 100}) {
      SCOPED_TRACE(std::to_string(delay_ms) + " ms" +
                   (processes ? " in process mode" : " on threads"));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      Invocation invocation = suite("FIXTURE_SETUP", "wait", processes);
      invocation.meanwhile = [this, delay_ms](int pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(path("started")) && std::chrono::steady_clock::now() < deadline) {
          // Polls every 1 ms so the 0 ms and 1 ms delays land close to the start of the wait.
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(pid, SIGTERM);
      };
      const auto result = test_support::run(invocation);
      EXPECT_EQ(result.signal, SIGTERM) << result.err;
      EXPECT_THAT(result.err, HasSubstr("the run got SIGTERM: the reports are completed"));
      // "started" exists because the setup created the marker before waiting.
      EXPECT_EQ(files(), (std::vector<std::string>{"r.jsonl", "r.xml", "started"}));
      expect_nothing_ran("not run: the run got SIGTERM before this test started");
      const auto events = json_lines(read_file(path("r.jsonl")));
      ASSERT_FALSE(events.empty());
      // The whole final event has no name, since no test was running when the signal came.
      EXPECT_EQ(events.back(), json({{"event", "run_interrupted"}, {"signal", "SIGTERM"}}));
    }
  }
}

}  // namespace hook_endings

}  // namespace
