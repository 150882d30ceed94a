// The experimental options that shape a run: --fail-fast and
// --exclude-expected-failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "vorn_test/check.hpp"

namespace {

using test_support::run_in_process;
using vorn_test::ExpectedFailure;
using vorn_test::TestEntry;

using test_support::run;

// Builds an entry attributed to this file. ignore and expected failure default to empty, so
// ordinary entries pass only a name and a function.
constexpr TestEntry entry(std::string_view name, vorn_test::EntryFunction function,
                          vorn_test::Ignore ignore = {}, ExpectedFailure expected = {}) {
  return test_support::make_entry(name, function, "tests/runner/experimental_options_test.cpp",
                                  ignore, expected);
}

void passes_printing() { std::cout << "out from passes\n"; }
void fails_check() {
  std::cout << "before failing\n";
  vorn_test::check_eq(1, 2);
}
void nothing() {}
void fails_quietly() { vorn_test::check(false, "always"); }

constexpr TestEntry a = entry("a::passes", &run<passes_printing>);
constexpr TestEntry b = entry("b::fails", &run<fails_check>);
// e fails as it expects to, while g expects a failure in any mode but passes. Both carry an
// ExpectedFailure, which is what --exclude-expected-failures selects on.
constexpr TestEntry e =
    entry("e::expected_failure", &run<fails_quietly>, {}, {ExpectedFailure::Mode::any, {}});
constexpr TestEntry g =
    entry("g::expected_but_passes", &run<nothing>, {}, {ExpectedFailure::Mode::any, {}});
constexpr TestEntry quick = entry("quick::passes", &run<nothing>);

// Experimental options need this variable as well as -Xexperimental on the command line, and both
// tests pass both.
const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};

TEST(ExperimentalOptions, FailFastStartsNoTestAfterTheFirstFailure) {
  // One thread keeps the order a, b, quick. a passes and b fails, so quick must never start,
  // leaving the tally at 1 passed, 1 failed.
  auto result = run_in_process({&a, &b, &quick},
                               {"-Xexperimental", "--fail-fast", "--test-threads", "1"}, unlocked);
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, testing::HasSubstr("test b::fails ... FAILED\n"));
  EXPECT_THAT(result.out, testing::Not(testing::HasSubstr("quick::passes ...")));
  EXPECT_THAT(result.out, testing::HasSubstr("test result: FAILED. 1 passed; 1 failed;"));
}

TEST(ExperimentalOptions, ExcludeDropsEntriesThatExpectFailure) {
  // e and g are dropped before the run and counted as filtered out. Only a runs: "running 1 test",
  // 1 passed, 2 filtered out, status 0.
  auto result =
      run_in_process({&a, &e, &g}, {"-Xexperimental", "--exclude-expected-failures"}, unlocked);
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, testing::StartsWith("\nrunning 1 test\n"));
  EXPECT_THAT(result.out, testing::HasSubstr("1 passed; 0 failed; 0 ignored; 0 measured; "
                                             "2 filtered out"));
}

}  // namespace
