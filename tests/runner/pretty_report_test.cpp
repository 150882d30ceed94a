// The pretty report in process: outcomes in table order, capture, output
// of successes and long-running tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "vorn_test/check.hpp"
#include "vorn_test/thread.hpp"

namespace {

using test_support::normalised;
using test_support::run_in_process;
using vorn_test::ExpectedFailure;
using vorn_test::Outcome;
using vorn_test::TestEntry;

using test_support::run;

// Runs tables of entries in process and checks the human-readable report. It covers outcomes and
// tallies in table order with one thread, the failure texts for each kind of cause, captured
// output from threads and all three standard streams, whole result lines when several threads run
// at once, and the long-running notice. Every entry goes through entry, which fills in this file's
// path. Most test bodies are wrapped in run<>, except l, which returns an Outcome itself.
constexpr TestEntry entry(std::string_view name, vorn_test::EntryFunction function,
                          vorn_test::Ignore ignore = {}, ExpectedFailure expected = {}) {
  return test_support::make_entry(name, function, "tests/runner/pretty_report_test.cpp", ignore,
                                  expected);
}

void passes_printing() { std::cout << "out from passes\n"; }
void fails_check() {
  std::cout << "before failing\n";
  vorn_test::check_eq(1, 2);
}
void nothing() {}
// Fails with a message that never contains "not there", so j must fail.
void fails_quietly() { vorn_test::check(false, "always"); }
void prints_from_thread() {
  // Output from a thread started with vorn_test::spawn still lands in this test's captured output.
  auto child = vorn_test::spawn([] { std::cout << "from child\n"; });
  child.join();
}
void throws_exception() { throw std::runtime_error("boom"); }
// Throwing a non-exception type gives the "unknown type" cause seen in
// OtherFailuresShowTheirCause.
void throws_other() { throw 42; }
Outcome returns_failure() { return Outcome::failure("entry said no"); }
// 300 ms is well past the 50 ms long-running threshold the tests pass to run_in_process.
void sleeps() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
void prints_err_and_log() {
  std::cerr << "to cerr\n";
  std::clog << "to clog\n";
}

constexpr TestEntry a = entry("a::passes", &run<passes_printing>);
constexpr TestEntry b = entry("b::fails", &run<fails_check>);
// Ignored with no reason, so the result line ends at "ignored".
constexpr TestEntry c = entry("c::ignored", &run<nothing>, {true, {}});
constexpr TestEntry d = entry("d::ignored_reason", &run<nothing>, {true, "needs hardware"});
// Mode any makes any failure count as a pass.
constexpr TestEntry e =
    entry("e::expected_failure", &run<fails_quietly>, {}, {ExpectedFailure::Mode::any, {}});
// The text must occur in the failure message; check_eq's message is "check failed: left == right",
// so this passes.
constexpr TestEntry f = entry("f::expected_message", &run<fails_check>, {},
                              {ExpectedFailure::Mode::with_message, "left == right"});
// Expecting a failure from a test that passes reports FAILED, with a note.
constexpr TestEntry g =
    entry("g::expected_but_passes", &run<nothing>, {}, {ExpectedFailure::Mode::any, {}});
constexpr TestEntry h = entry("h::thread_output", &run<prints_from_thread>);
constexpr TestEntry i = entry("i::throws", &run<throws_exception>);
constexpr TestEntry j = entry("j::wrong_message", &run<fails_quietly>, {},
                              {ExpectedFailure::Mode::with_message, "not there"});
constexpr TestEntry k = entry("k::throws_int", &run<throws_other>);
constexpr TestEntry l = entry("l::entry_failure", &returns_failure);
constexpr TestEntry slow = entry("slow::sleeps", &run<sleeps>);
constexpr TestEntry quick = entry("quick::passes", &run<nothing>);
constexpr TestEntry streams = entry("streams::err_and_log", &run<prints_err_and_log>);

TEST(PrettyReport, EmptyTableRunsZeroTests) {
  auto result = run_in_process({}, {});
  EXPECT_EQ(result.status, 0);
  // normalised turns the elapsed time into T, and in the next test the line and column into L:C.
  EXPECT_EQ(normalised(result.out),
            "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; "
            "0 filtered out; finished in T\n\n");
  EXPECT_EQ(result.err, "");
}

TEST(PrettyReport, OneThreadReportsEveryOutcomeInTableOrder) {
  auto result = run_in_process({&a, &b, &c, &d, &e, &f, &g, &h, &i}, {"--test-threads", "1"});
  // Status 101 comes from the three failures: b, g and i.
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(normalised(result.out), R"(
running 9 tests
test a::passes ... ok
test b::fails ... FAILED
test c::ignored ... ignored
test d::ignored_reason ... ignored, needs hardware
test e::expected_failure ... ok
test f::expected_message ... ok
test g::expected_but_passes ... FAILED
test h::thread_output ... ok
test i::throws ... FAILED

failures:

---- b::fails stdout ----
before failing
thread 'b::fails' failed at tests/runner/pretty_report_test.cpp:L:C:
check failed: left == right
  left: 1
 right: 2

---- g::expected_but_passes stdout ----
note: test did not fail as expected

---- i::throws stdout ----
thread 'i::throws' failed: uncaught exception: boom


failures:
    b::fails
    g::expected_but_passes
    i::throws

test result: FAILED. 4 passed; 3 failed; 2 ignored; 0 measured; 0 filtered out; finished in T

)");
}

TEST(PrettyReport, OtherFailuresShowTheirCause) {
  auto result = run_in_process({&j, &k, &l}, {"--test-threads", "1"});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, testing::HasSubstr("failure did not contain the expected text\n"
                                             "  failure message: `check failed: always`\n"
                                             "    expected text: `not there`"));
  EXPECT_THAT(result.out, testing::HasSubstr(
                              "thread 'k::throws_int' failed: uncaught exception of unknown type"));
  EXPECT_THAT(result.out, testing::HasSubstr("thread 'l::entry_failure' failed:\nentry said no"));
  EXPECT_THAT(result.out, testing::HasSubstr("3 failed"));
}

TEST(PrettyReport, ShowOutputListsSuccessesWithTheirOutput) {
  auto result =
      run_in_process({&a, &h, &streams, &quick}, {"--test-threads", "1", "--show-output"});
  EXPECT_EQ(result.status, 0);
  // Text written to std::cerr and std::clog is captured into the same stdout block as std::cout.
  EXPECT_THAT(normalised(result.out), testing::HasSubstr(R"(
successes:

---- a::passes stdout ----
out from passes

---- h::thread_output stdout ----
from child

---- streams::err_and_log stdout ----
to cerr
to clog


successes:
    a::passes
    h::thread_output
    quick::passes
    streams::err_and_log

test result: ok. 4 passed;)"));
}

TEST(PrettyReport, ManyThreadsWriteWholeLinesAsTestsFinish) {
  auto result = run_in_process({&a, &b, &h, &quick}, {"--test-threads", "4"});
  EXPECT_EQ(result.status, 101);
  std::istringstream lines(result.out);
  // With four threads the finish order varies, so result lines are compared as a multiset. Each
  // line must still be whole, never interleaved with another.
  std::multiset<std::string> results;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("test ", 0) == 0 && line.find(" ... ") != std::string::npos)
      results.insert(line);
  }
  EXPECT_EQ(results, (std::multiset<std::string>{
                         "test a::passes ... ok", "test b::fails ... FAILED",
                         "test h::thread_output ... ok", "test quick::passes ... ok"}));
}

TEST(PrettyReport, ConcurrentTestsKeepTheirOwnOutput) {
  std::vector<const TestEntry*> table;
  static std::vector<std::string> names;
  static std::vector<TestEntry> entries;
  // The vectors are static, so they are cleared first; a repeated run of this test must not pile
  // up 32 or more entries.
  names.clear();
  entries.clear();
  for (int n = 0; n < 16; ++n) names.push_back("p::t" + std::to_string(n));
  for (int n = 0; n < 16; ++n) {
    entries.push_back(entry(
        names[n], +[]() -> Outcome {
          for (int r = 0; r < 200; ++r) std::cout << "line\n";
          vorn_test::check(false, "show output");
          return Outcome::success();
        }));
  }
  for (const auto& each : entries) table.push_back(&each);
  auto result = run_in_process(table, {"--test-threads", "8"});
  std::string block;
  for (int r = 0; r < 200; ++r) block += "line\n";
  for (const auto& name : names) {
    EXPECT_THAT(result.out, testing::HasSubstr("---- " + name + " stdout ----\n" + block +
                                               "thread '" + name + "' failed at"));
  }
}

TEST(PrettyReport, LongRunningTestIsReportedOnce) {
  // The last argument sets the long-running threshold to 50 ms. The notice shows whole seconds, so
  // it reads "over 0 seconds".
  auto result =
      run_in_process({&quick, &slow}, {"--test-threads", "2"}, {}, std::chrono::milliseconds(50));
  EXPECT_EQ(result.status, 0);
  const std::string warning = "test slow::sleeps has been running for over 0 seconds\n";
  const auto first = result.out.find(warning);
  ASSERT_NE(first, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(warning, first + 1), std::string::npos);
  // The notice appears exactly once, and before the test's result line.
  EXPECT_LT(first, result.out.find("test slow::sleeps ... ok"));
}

struct LongNoticeCase {
  std::vector<const char*> args;
  const char* notice;  // the line the long-running test gets once
  // Whether the notice is expected even with a single thread; with two threads it is always
  // expected.
  bool with_one_thread;
};

// The machine formats tell of a long-running test whatever the thread
// count; the report for people only with more than one thread.
TEST(PrettyReport, LongRunningNoticeByFormatAndThreadCount) {
  const LongNoticeCase cases[] = {
      {{}, "test slow::sleeps has been running for over 0 seconds\n", false},
      {{"--format", "terse"}, "test slow::sleeps has been running for over 0 seconds\n", false},
      {{"-Xexperimental", "--format", "json"},
       "{\"event\":\"test_running_long\",\"name\":\"slow::sleeps\",\"seconds\":0}\n",
       true},
  };
  for (const LongNoticeCase& c : cases) {
    for (const char* threads : {"1", "2"}) {
      std::vector<const char*> args = c.args;
      args.insert(args.end(), {"--test-threads", threads});
      auto result = run_in_process({&quick, &slow}, args, {{"VORN_TEST_EXPERIMENTAL", "1"}},
                                   std::chrono::milliseconds(50));
      // The label is the last format argument ("terse" or "json"), or "pretty" when no format is
      // given.
      SCOPED_TRACE(std::string(c.args.empty() ? "pretty" : c.args.back()) + " threads " + threads);
      EXPECT_EQ(result.status, 0) << result.err;
      // For example, pretty with "1" expects no notice, while json with "1" expects one.
      const bool expected = c.with_one_thread || std::string_view(threads) != "1";
      const auto first = result.out.find(c.notice);
      EXPECT_EQ(first != std::string::npos, expected) << result.out;
      if (first != std::string::npos) {
        EXPECT_EQ(result.out.find(c.notice, first + 1), std::string::npos) << result.out;
      }
    }
  }
}

TEST(PrettyReport, NoCaptureWritesDirectly) {
  auto result = run_in_process({&a}, {"--no-capture", "--show-output"});
  EXPECT_EQ(result.status, 0);
  // With capture off, output is written directly, so even --show-output has no captured block to
  // print.
  EXPECT_THAT(result.out, testing::Not(testing::HasSubstr("---- a::passes stdout ----")));
}

}  // namespace
