// The terse report: a mark a test, progress counts, failed tests on their
// own lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/subprocess.hpp"
#include "vorn_test/check.hpp"
#include "vorn_test/thread.hpp"

namespace {

using test_support::normalised;
using test_support::run_in_process;
using vorn_test::ExpectedFailure;
using vorn_test::Outcome;
using vorn_test::TestEntry;

using test_support::run;

// Builds an entry with this file as its source, passing ignore and expected-failure settings
// through.
constexpr TestEntry entry(std::string_view name, vorn_test::EntryFunction function,
                          vorn_test::Ignore ignore = {}, ExpectedFailure expected = {}) {
  return test_support::make_entry(name, function, "tests/runner/terse_report_test.cpp", ignore,
                                  expected);
}

void passes_printing() { std::cout << "out from passes\n"; }
void fails_check() {
  std::cout << "before failing\n";
  // The output before the check goes to the failures section under the b::fails stdout heading.
  vorn_test::check_eq(1, 2);
}
void nothing() {}
void prints_from_thread() {
  auto child = vorn_test::spawn([] { std::cout << "from child\n"; });
  child.join();
}

constexpr TestEntry a = entry("a::passes", &run<passes_printing>);
constexpr TestEntry b = entry("b::fails", &run<fails_check>);
constexpr TestEntry c = entry("c::ignored", &run<nothing>, {true, {}});
// Writes from a spawned thread, and still gets one plain mark in the report.
constexpr TestEntry h = entry("h::thread_output", &run<prints_from_thread>);
constexpr TestEntry quick = entry("quick::passes", &run<nothing>);

test_support::Invocation fixture(const std::string& table, std::vector<std::string> args = {}) {
  return {VORN_FIXTURE_EXE, std::move(args), {{"FIXTURE_TABLE", table}}};
}

// Three passing tests give three dots on one line; the duration shows as T in the expected text.
TEST(TerseReport, DotsThenSummary) {
  auto result = run_in_process({&a, &h, &quick}, {"-q"});
  EXPECT_EQ(normalised(result.out),
            "\nrunning 3 tests\n...\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; "
            "0 filtered out; finished in T\n\n");
}

TEST(TerseReport, FailedTestGetsItsOwnLine) {
  auto result = run_in_process({&a, &b, &c}, {"-q", "--test-threads", "1"});
  EXPECT_EQ(result.status, 101);
  // The dot for a is closed by the count 1/3 before b's FAILED line, and c's i starts a fresh
  // line.
  EXPECT_THAT(result.out, testing::StartsWith("\nrunning 3 tests\n. 1/3\nb::fails --- FAILED\ni\n"
                                              "failures:\n\n---- b::fails stdout ----\n"));
}

TEST(TerseReport, ProgressMarksEvery87Characters) {
  auto result = test_support::run(fixture("many", {"-q", "--test-threads", "1"}));
  EXPECT_EQ(result.status, 101);
  // Characters and failed lines, rebuilt from the fixture's rule.
  std::string expected = "\nrunning 200 tests\n";
  std::size_t column = 0;
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many::t%03d", i);
    // Fixture rule: a test fails when i % 17 == 3 unless i % 13 == 5, which makes it ignored; e.g.
    // i = 3 fails, while i = 5 is ignored.
    if (i % 13 != 5 && i % 17 == 3) {
      // A failure first closes any open line with the count of tests before it: at i = 3 three
      // dots give " 3/200".
      if (column > 0) expected += " " + std::to_string(i) + "/200\n";
      expected += std::string(name) + " --- FAILED\n";
      column = 0;
      continue;
    }
    expected += i % 13 == 5 ? "i" : ".";
    // A full line of 87 marks ends with the count including this test.
    if (++column == 87) {
      expected += " " + std::to_string(i + 1) + "/200\n";
      column = 0;
    }
  }
  expected += "\nfailures:\n";
  EXPECT_THAT(result.out, testing::StartsWith(expected));
}

}  // namespace
