// The whole text a failing test shows: fatal and non-fatal checks, the
// expressions as written, traces and captures, backtraces, skips, and a
// check that test code swallows.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <regex>
#include <source_location>
#include <string>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "vorn_test/check.hpp"
#include "vorn_test/detail/sections.hpp"

namespace {

using namespace vorn_test;
using test_support::make_entry;
using test_support::run;

// The fatal check throws, so "not reached" never appears in the expected text.
void fatal_then_more() {
  check_eq(1, 2);
  std::cout << "not reached\n";
}

// Non-fatal checks record a failure and return. Both failures are shown, each under its own header
// line, and then "went on".
void non_fatal_and_on() {
  expect_eq(1, 2);
  expect_lt(3, 3);
  std::cout << "went on\n";
}

// The macros show the expression as written. VORN_CHECK also splits one > 2 into left 1 and right
// 2.
void with_expressions() {
  const int one = 1;
  VORN_EXPECT_EQ(one + 1, 3);
  VORN_CHECK(one > 2);
}

void streamed_trace() {
  const int rows = 3;
  // The trace text is formatted with the checks' printers: the string appears bare and the map as
  // "[(1, 2)]".
  VORN_TRACE("rows = " << rows << ", " << std::string("k") << std::map<int, int>{{1, 2}} << 0.5);
  check_eq(rows, 4);
}

// Traces and captures are listed from outermost to innermost, and each trace carries its position.
void with_context() {
  VORN_TRACE("outer");
  const int rows = 3;
  VORN_CAPTURE(rows);
  {
    VORN_TRACE("inner");
    check_ne(rows, 3);
  }
}

// Catching the failure does not undo it: the test still ends FAILED with this message, and the
// later passing check adds nothing.
void swallowed() {
  try {
    check_eq(std::string("got"), "want");
  } catch (...) {  // the test swallows the failure
  }
  check_eq(1, 1);
}

void predicate_and_near() {
  // Worked numbers for the expected text: 7 fails the predicate and is shown as value. 1.0 and 1.0
  // + 1e-15 are 5 ULP apart, which is beyond 2. |100 - 101| = 1 exceeds 0.001 × 101 = 0.101.
  expect_that(7, satisfies("is even", [](int value) { return value % 2 == 0; }));
  expect_near(1.0, 1.0 + 1e-15, ulps(2));
  check_near(100.0, 101.0, relative(0.001));
}

void non_fatal_then_skip() {
  // A failure already recorded outranks the later skip, so the result word stays FAILED.
  expect_eq(1, 2);
  skip("no board");
}

void skipped() { skip("needs a Korvane board"); }

// The guard is true when its section is entered. The failure text is followed by a "section:
// outer" line and then the section's trace.
void sectioned_pass(const void*) {
  if (const detail::SectionGuard outer{"outer"}) {
    VORN_TRACE("in the section");
    expect_eq(1, 2);
  }
}

void in_a_section() { (void)detail::run_sections(&sectioned_pass, nullptr); }

struct Row {
  const char* label;
  vorn_test::EntryFunction body;
  const char* status;  // the test's result word
  std::string text;    // what it shows, positions as .cpp:L:C:
};

// This file as the compiler names it in positions.
const std::string file = std::source_location::current().file_name();
// Every failure in the expected texts starts with this header; each row runs as the test p::t.
const std::string at = "thread 'p::t' failed at " + file + ":L:C:\n";

const Row rows[] = {
    {"fatal", &run<fatal_then_more>, "FAILED",
     at + "check failed: left == right\n  left: 1\n right: 2\n"},
    {"non-fatal", &run<non_fatal_and_on>, "FAILED",
     at + "check failed: left == right\n  left: 1\n right: 2\n" + at +
         "check failed: left < right\n  left: 3\n right: 3\nwent on\n"},
    {"expressions", &run<with_expressions>, "FAILED",
     at + "check failed: one + 1 == 3\n  left: 2\n right: 3\n" + at +
         "check failed: one > 2\n  left: 1\n right: 2\n"},
    {"trace and capture, innermost last", &run<with_context>, "FAILED",
     at + "check failed: left != right\n  left: 3\n right: 3\n  trace: " + file +
         ":47: outer\n  capture: rows = 3\n  trace: " + file + ":51: inner\n"},
    {"streamed trace", &run<streamed_trace>, "FAILED",
     at + "check failed: left == right\n  left: 3\n right: 4\n  trace: " + file +
         ":42: rows = 3, k[(1, 2)]0.5\n"},
    {"swallowed", &run<swallowed>, "FAILED",
     at + "check failed: left == right\n  left: \"got\"\n right: \"want\"\n"},
    {"predicate and near", &run<predicate_and_near>, "FAILED",
     at + "check failed: value is even\n  value: 7\n" + at +
         "check failed: left and right within 2 ULP\n  left: 1\n right: 1.000000000000001\n"
         " apart: 5 ULP\n" +
         at +
         "check failed: |left - right| <= fraction * max(|left|, |right|)\n  left: 100\n"
         " right: 101\n fraction: 0.001\n"},
    {"failure before a skip", &run<non_fatal_then_skip>, "FAILED",
     at + "check failed: left == right\n  left: 1\n right: 2\n"},
    {"section, then trace", &run<in_a_section>, "FAILED",
     at + "check failed: left == right\n  left: 1\n right: 2\nsection: outer\n  trace: " + file +
         ":79: in the section\n"},
};

// The test's result word and the text under its "---- p::t stdout ----".
std::pair<std::string, std::string> run_one(const vorn_test::TestEntry& entry,
                                            std::map<std::string, std::string> environment = {}) {
  const auto output =
      test_support::run_in_process({&entry}, {"--test-threads", "1"}, std::move(environment));
  const std::string report = test_support::normalised(output.out);
  const std::string head = "test p::t ... ";
  // The result word runs from just after "test p::t ... " to the end of that line, for example
  // "ok", "FAILED" or "ignored, needs a Korvane board".
  const std::size_t word = report.find(head) + head.size();
  std::string status = report.substr(word, report.find('\n', word) - word);
  const std::string section = "---- p::t stdout ----\n";
  const std::size_t begin = report.find(section);
  // A test that captured no output has no such block, and its text is empty.
  if (begin == std::string::npos) return {status, ""};
  const std::size_t start = begin + section.size();
  // The block ends where the failures list begins. Trailing blank lines are trimmed, so the text
  // ends with exactly one newline.
  std::string text = report.substr(start, report.find("\nfailures:\n", start) - start);
  while (text.ends_with("\n\n")) text.pop_back();
  return {status, text};
}

TEST(FailureText, IsShownWhole) {
  // Each row runs alone, on one test thread in this process, registered as p::t.
  for (const Row& row : rows) {
    const auto entry = make_entry("p::t", row.body, "tests/writing/failure_text_test.cpp");
    const auto [status, text] = run_one(entry);
    EXPECT_EQ(status, row.status) << row.label;
    EXPECT_EQ(text, row.text) << row.label;
  }
}

TEST(FailureText, SkipEndsTheTestAsIgnoredWithItsReason) {
  const auto entry = make_entry("p::t", &run<skipped>, "tests/writing/failure_text_test.cpp");
  EXPECT_EQ(run_one(entry).first, "ignored, needs a Korvane board");
  // JUnit output is requested with both -Xexperimental and VORN_TEST_EXPERIMENTAL. A skipped test
  // shows as <skipped> with its reason and leaves the exit status at 0.
  const auto junit = test_support::run_in_process({&entry}, {"-Xexperimental", "--format=junit"},
                                                  {{"VORN_TEST_EXPERIMENTAL", "1"}});
  EXPECT_NE(junit.out.find("<skipped message=\"needs a Korvane board\""), std::string::npos)
      << junit.out;
  EXPECT_EQ(junit.status, 0);
}

TEST(FailureText, BacktraceFollowsTheFailure) {
  const auto entry =
      make_entry("p::t", &run<fatal_then_more>, "tests/writing/failure_text_test.cpp");
  const std::string text = run_one(entry, {{"VORN_BACKTRACE", "1"}}).second;
  // The expected shape is the failure text, then "stack backtrace:" and one or more numbered frame
  // lines, and nothing else.
  const std::regex shape(at +
                         "check failed: left == right\n  left: 1\n right: 2\n"
                         "stack backtrace:\n(  [0-9]+: [^\n]+\n)+");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
#if VORN_TEST_HAVE_LIBDW
  // Function names (and source lines with debug information): the failing
  // test's own frame among them.
  const std::regex named("\n  [0-9]+: [^\n]*fatal_then_more[^\n]*\n");
  // When built with libdw, frames carry function names, so the body's own function is among them.
  EXPECT_TRUE(std::regex_search(text, named)) << text;
#endif
}

// A helper's checks name the caller's position.
void check_positive(int value, std::source_location where = std::source_location::current()) {
  // Passing where on makes the failure carry the caller's position rather than this line.
  check_gt(value, 0, where);
}

TEST(FailureText, HelperReportsTheCallersPosition) {
  const unsigned line = __LINE__ + 2;
  try {
    check_positive(-1);
    ADD_FAILURE() << "passed";
  } catch (const CheckFailure& failure) {
    EXPECT_EQ(failure.location.line(), line);
  }
}

// Outside a running test there is nothing to record into: a non-fatal
// check stops like a fatal one.
TEST(FailureText, NonFatalOutsideATestThrows) {
  // expect_eq throws here because no test is running; when the check holds, it returns quietly.
  EXPECT_THROW(expect_eq(1, 2), CheckFailure);
  EXPECT_NO_THROW(expect_eq(2, 2));
}

}  // namespace
