// VORN_BACKTRACE: a stack trace with a failed check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "vorn_test/check.hpp"

namespace {

using test_support::run;
using test_support::run_in_process;
using vorn_test::TestEntry;

constexpr TestEntry entry(std::string_view name, vorn_test::EntryFunction function) {
  return test_support::make_entry(name, function, "tests/runner/backtrace_test.cpp");
}

void fails_check() {
  std::cout << "before failing\n";
  vorn_test::check_eq(1, 2);
}

constexpr TestEntry b = entry("b::fails", &run<fails_check>);

[[gnu::always_inline]] inline void inlined_helper() { vorn_test::check_eq(3, 4); }
[[gnu::noinline]] void calls_inlined_helper() { inlined_helper(); }

constexpr TestEntry inlined = entry("b::inlined", &run<calls_inlined_helper>);

TEST(Backtrace, FailedCheckCarriesStackTraceWhenAsked) {
  auto with = run_in_process({&b}, {}, {{"VORN_BACKTRACE", "1"}});
  EXPECT_THAT(with.out, testing::HasSubstr("stack backtrace:\n"));
  auto without = run_in_process({&b}, {}, {{"VORN_BACKTRACE", "0"}});
  EXPECT_THAT(without.out, testing::Not(testing::HasSubstr("stack backtrace:")));
}

#if VORN_TEST_HAVE_LIBDW
// Code inlined into a frame names each function it stands for: the inlined
// one at its own line, the one it is inlined into at the call.
TEST(Backtrace, InlinedFunctionsAreNamedWithTheirCall) {
  auto result = run_in_process({&inlined}, {}, {{"VORN_BACKTRACE", "1"}});
  if (result.out.find(": (anonymous namespace)::calls_inlined_helper()\n") != std::string::npos) {
    // libdw read no line of this build's debug information (clang's, here).
    GTEST_SKIP() << "no source lines in this build's backtraces";
  }
  const std::string file = "tests/runner/backtrace_test.cpp:";
  EXPECT_THAT(result.out, testing::ContainsRegex("[: ]inlined_helper[^\n]* at [^\n]*" + file +
                                                 "[0-9]+ \\(inlined\\)\n"));
  EXPECT_THAT(result.out,
              testing::ContainsRegex("calls_inlined_helper\\(\\) at [^\n]*" + file + "[0-9]+\n"))
      << result.out;
}
#endif

}  // namespace
