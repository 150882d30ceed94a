// VORN_TEST_REPEAT: the selection again and again, up to the first failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "support/json_lines.hpp"
#include "support/report_checks.hpp"
#include "support/report_dir.hpp"
#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

// One row of the repeat table. It holds the VORN_TEST_REPEAT value, the test name run with
// --exact, the expected exit status, texts that must appear in the given order, and texts that
// must not appear anywhere.
struct RepeatCase {
  const char* repeat;
  const char* filter;
  int status;
  std::vector<std::string> shown;  // in this order
  std::vector<std::string> absent;
};

// The rows cover several cases. Two passes of a test that fails on its third run succeed, with no
// pass 3. Five passes stop after "pass 3 of 5 failed". until-failure stops at pass 3 with no total
// shown. A test failing at once stops at pass 1. A count of 1 prints no pass lines at all.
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
    // at moves just past each text that is found, so the next text is searched only after it. A
    // missing text leaves at where it was, so the later texts are still checked.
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
  // Three passes must print the setup line first and the teardown line last. find and rfind
  // returning the same offset proves "setup on" occurs only once.
  const auto result =
      test_support::run_suite({"--exact", "hooks::sees_the_setup"}, {{"VORN_TEST_REPEAT", "3"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, testing::StartsWith("setup on the main thread: yes\npass 1 of 3\n"));
  EXPECT_THAT(result.out, testing::EndsWith("\nteardown on the setup's thread: yes\n"));
  EXPECT_EQ(result.out.find("setup on"), result.out.rfind("setup on"));
}

TEST(Repeat, BadValuesAreRefused) {
  // Zero, a negative number, a non-number and a bare prefix of until-failure are each refused
  // before any test runs. Each gives empty standard output, status 101 and a message quoting the
  // value.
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
  // Both runs ask for two passes and turn on the experimental features, by this environment and by
  // the -Xexperimental flag.
  const std::map<std::string, std::optional<std::string>> environment{
      {"VORN_TEST_REPEAT", "2"}, {"VORN_TEST_EXPERIMENTAL", "1"}};
  const auto json = test_support::run_suite(
      {"-Xexperimental", "--format", "json", "--exact", "hooks::sees_the_setup"}, environment);
  EXPECT_EQ(json.status, 0);
  // With JSON on standard output, the pass lines must go to standard error so that standard output
  // holds only events.
  EXPECT_THAT(json.err, HasSubstr("pass 1 of 2\n"));
  EXPECT_THAT(json.err, HasSubstr("pass 2 of 2\n"));
  EXPECT_THAT(json.out, testing::Not(HasSubstr("pass ")));
  // Any junit run is refused while a repeat count is set, since a JUnit report is a single
  // document.
  const auto junit = test_support::run_suite({"-Xexperimental", "--format", "junit"}, environment);
  EXPECT_EQ(junit.status, 101);
  EXPECT_THAT(junit.err, HasSubstr("error: --format junit writes one document"));
}

// A termination request during `until-failure` with report files: the run
// ends by the signal, each file holds one whole document, and no test is
// said to be stopped by --fail-fast.
namespace repeat_end {

using nlohmann::json;
using test_support::Invocation;
using test_support::read_file;
namespace fs = std::filesystem;

using test_support::json_lines;

// Counts overlapping matches too, because each search restarts one character after the last match.
// For example, "aaa" holds "aa" twice.
std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A report-directory fixture. It builds until-failure runs of the repeated:: tests, with one
// thread and both report files, and checks what a SIGTERM leaves behind.
class RepeatEnd : public test_support::ReportDir {
 protected:
  // Entries in fixture add to or override the environment. FIXTURE_STARTED gives the marker path
  // that terminate_once_started waits for, and processes adds VORN_TEST_PROCESSES=1.
  Invocation until_failure(bool processes, std::map<std::string, std::string> fixture) {
    Invocation invocation{VORN_SUITE_EXE, {"--test-threads=1", "repeated::"}};
    invocation.environment = {{"VORN_TEST_REPEAT", "until-failure"},
                              {"VORN_TEST_OUTPUT", "json:" + path("r.jsonl")},
                              {"XML_OUTPUT_FILE", path("r.xml")},
                              {"FIXTURE_STARTED", path("started")}};
    for (const auto& [name, value] : fixture) invocation.environment[name] = value;
    if (processes) invocation.environment["VORN_TEST_PROCESSES"] = "1";
    return invocation;
  }

  // Returns the callback for Invocation::meanwhile. Given the child's pid, it polls every
  // millisecond for the started marker for up to 20 seconds, waits delay_ms more, then sends
  // SIGTERM. If the marker never appears, the signal is still sent at the deadline.
  std::function<void(int)> terminate_once_started(int delay_ms) {
    return [this, delay_ms](int pid) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!fs::exists(path("started")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      ::kill(pid, SIGTERM);
    };
  }

  // Whatever the moment: status, one whole document per file, the true
  // reason, nothing left behind. The JSON events, for more checks.
  std::vector<json> expect_whole_ending(const test_support::ProcessResult& result) {
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    // Exactly these three files must remain, so no temporary file from writing a report is left
    // beside them.
    EXPECT_EQ(files(), (std::vector<std::string>{"r.jsonl", "r.xml", "started"}));
    EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
    const std::string xml = read_file(path("r.xml"));
    // A single XML declaration shows the document was written once and not restarted for a later
    // pass.
    EXPECT_EQ(occurrences(xml, "<?xml"), 1u) << xml;
    const std::string text = read_file(path("r.jsonl"));
    // The run ended by a signal, so no report or stream may blame --fail-fast.
    for (const std::string& report : {xml, text, result.out, result.err}) {
      EXPECT_THAT(report, Not(HasSubstr("fail-fast")));
    }
    const auto events = json_lines(text);
    // Only one run_started event is allowed however many passes ran. The last event, if there is
    // any, must close the run.
    EXPECT_EQ(occurrences(text, "\"run_started\""), 1u) << text;
    if (!events.empty()) {
      EXPECT_THAT(std::string(events.back()["event"]),
                  testing::AnyOf("run_interrupted", "run_finished"));
    }
    return events;
  }
};

// The signal while a test of the third pass waits: that pass's reports.
TEST_F(RepeatEnd, TerminationInALaterPassReportsThatPass) {
  // The test runs on threads first, then with one process per test. The directory is emptied
  // before each mode so files() sees only this run's files.
  for (const bool processes : {false, true}) {
    SCOPED_TRACE(processes ? "in process mode" : "on threads");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Invocation invocation =
        until_failure(processes, {{"FIXTURE_ANNOUNCE_PASS", "3"}, {"FIXTURE_WAIT_PASS", "3"}});
    if (processes) {
      // Each child counts from 1: a child waits in every pass.
      invocation.environment["FIXTURE_ANNOUNCE_PASS"] = "1";
      invocation.environment["FIXTURE_WAIT_PASS"] = "1";
    }
    invocation.meanwhile = terminate_once_started(0);
    const auto result = test_support::run(invocation);
    const auto events = expect_whole_ending(result);
    // The "pass 3" line is checked only on threads, because in process mode the announced pass is
    // set to 1.
    if (!processes) {
      EXPECT_THAT(result.out, HasSubstr("pass 3\n"));
    }
    const std::string xml = read_file(path("r.xml"));
    // The XML holds the two tests of the interrupted pass. One is an error, marked as interrupted
    // while running; the other is skipped, not yet started; neither counts as a failure.
    EXPECT_THAT(xml, HasSubstr("tests=\"2\" failures=\"0\" errors=\"1\" skipped=\"1\""));
    EXPECT_THAT(xml, HasSubstr("<error type=\"interrupted\" message=\"interrupted: the run got "
                               "SIGTERM while this test ran\"/>"));
    EXPECT_THAT(xml, HasSubstr("<skipped message=\"not run: the run got SIGTERM before this test "
                               "started\"/>"));
    ASSERT_FALSE(events.empty());
    // The last JSON event must name the test that was running when the signal came.
    EXPECT_EQ(events.back()["event"], "run_interrupted");
    EXPECT_EQ(events.back()["name"], "repeated::waits_in_a_pass");
  }
}

// The signal at moments spread over the passes, which are short.
TEST_F(RepeatEnd, TerminationAtAnyMomentLeavesOneWholeDocumentPerFile) {
  // Eight delays, 0, 7, up to 49 ms after the marker appears, in both modes. The passes are short,
  // so the signal falls at varied points. Each attempt starts from an empty directory.
  for (const bool processes : {false, true}) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const int delay_ms = attempt * 7;
      SCOPED_TRACE(std::to_string(delay_ms) + " ms" +
                   (processes ? " in process mode" : " on threads"));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      Invocation invocation = until_failure(processes, {{"FIXTURE_ANNOUNCE_PASS", "1"}});
      invocation.meanwhile = terminate_once_started(delay_ms);
      const auto result = test_support::run(invocation);
      (void)expect_whole_ending(result);
    }
  }
}

}  // namespace repeat_end

// A shuffled run without a seed draws one per pass and names each; a given
// seed holds for every pass.
TEST(Repeat, EachShuffledPassDrawsItsOwnSeedUnlessOneIsGiven) {
  // Parses standard output. Each "shuffle seed: " line starts a new pass, and the seed is the text
  // after that 14-character prefix. Each later "test NAME ... " line adds NAME to the current
  // pass's order. Test lines before the first seed are ignored.
  const auto seeds_and_orders = [](const test_support::ProcessResult& result) {
    std::vector<std::string> seeds;
    std::vector<std::vector<std::string>> orders;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("shuffle seed: ")) {
        seeds.push_back(line.substr(14));
        orders.emplace_back();
      } else if (line.starts_with("test ") && line.find(" ... ") != std::string::npos &&
                 !orders.empty()) {
        // NAME lies between the 5-character "test " and " ... ".
        orders.back().push_back(line.substr(5, line.find(" ... ") - 5));
      }
    }
    return std::pair(seeds, orders);
  };
  const std::map<std::string, std::optional<std::string>> drawn{
      {"VORN_TEST_EXPERIMENTAL", "1"}, {"VORN_TEST_SHUFFLE", "1"}, {"VORN_TEST_REPEAT", "4"}};
  const auto result = test_support::run_suite(
      {"-Xexperimental", "--test-threads=1", "typed::starts_empty", "fixtures::", "hooks::"},
      drawn);
  ASSERT_EQ(result.status, 0) << result.err;
  const auto [seeds, orders] = seeds_and_orders(result);
  // Four passes must give four seed lines, all different, and at least two of the recorded orders
  // must differ.
  ASSERT_EQ(seeds.size(), 4u) << result.out;
  EXPECT_EQ(std::set<std::string>(seeds.begin(), seeds.end()).size(), 4u) << result.out;
  EXPECT_GT(std::set<std::vector<std::string>>(orders.begin(), orders.end()).size(), 1u);
  // Each pass in the order its seed gives.
  for (std::size_t pass = 0; pass < seeds.size(); ++pass) {
    // Each drawn seed is rerun once as VORN_TEST_SHUFFLE_SEED with no repeat, and its order must
    // match that pass. at(0) throws if the rerun printed no seed line.
    const auto again = test_support::run_suite(
        {"-Xexperimental", "--test-threads=1", "typed::starts_empty", "fixtures::", "hooks::"},
        {{"VORN_TEST_EXPERIMENTAL", "1"}, {"VORN_TEST_SHUFFLE_SEED", seeds[pass]}});
    EXPECT_EQ(seeds_and_orders(again).second.at(0), orders[pass]) << seeds[pass];
  }
  const auto given = test_support::run_suite(
      {"-Xexperimental", "--test-threads=1", "typed::starts_empty", "fixtures::", "hooks::"},
      {{"VORN_TEST_EXPERIMENTAL", "1"},
       {"VORN_TEST_SHUFFLE_SEED", "7"},
       {"VORN_TEST_REPEAT", "3"}});
  // A given seed of 7 with three passes must be reported as 7 for every pass.
  EXPECT_EQ(seeds_and_orders(given).first, (std::vector<std::string>{"7", "7", "7"}));
}

}  // namespace
