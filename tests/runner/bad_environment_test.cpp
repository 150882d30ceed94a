// Bad values of the environment variables, end to end and in process: each
// ends with its documented status, or falls back to its default.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/subprocess.hpp"
#include "vorn_test/thread.hpp"

namespace {

using test_support::run;
using test_support::run_in_process;
using testing::HasSubstr;
using vorn_test::TestEntry;

// Gives each entry this file as its source path.
constexpr TestEntry entry(std::string_view name, vorn_test::EntryFunction function) {
  return test_support::make_entry(name, function, "tests/runner/bad_environment_test.cpp");
}

void passes_printing() { std::cout << "out from passes\n"; }
// Joins the spawned thread before returning, so its output is printed while this test is running.
// Running h makes each VORN_MIN_STACK value reach a real thread creation.
void prints_from_thread() {
  auto child = vorn_test::spawn([] { std::cout << "from child\n"; });
  child.join();
}

constexpr TestEntry a = entry("a::passes", &run<passes_printing>);
constexpr TestEntry h = entry("h::thread_output", &run<prints_from_thread>);

// The exact counts belong to VORN_TESTS_EXE's own tests, so a test added there changes this line.
const std::string all_passed =
    "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out";

struct EnvironmentCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> environment;
  int status;
  std::string out_contains;
  // Compared whole, so an empty string means nothing at all may reach stderr.
  std::string err;  // exact
  friend void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<EnvironmentCase> environment_cases() {
  // with() copies unlocked and adds one variable. Every case that passes -Xexperimental therefore
  // also has VORN_TEST_EXPERIMENTAL set to 1.
  const std::map<std::string, std::optional<std::string>> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};
  auto with = [&](std::string name, std::string value) {
    auto env = unlocked;
    env[name] = value;
    return env;
  };
  // Only the thread count, shuffle seed and time unit reject bad values, ending with 101 and one
  // exact message. The other variables fall back to their defaults, and the run passes. The case
  // "9" fails because it is a single number, not a WARN_MS,CRITICAL_MS pair.
  return {
      {"threads_zero",
       {},
       {{"VORN_TEST_THREADS", "0"}},
       101,
       "",
       "thread 'main' failed:\nVORN_TEST_THREADS is `0`, should be a positive integer\n"},
      {"threads_text",
       {},
       {{"VORN_TEST_THREADS", "many"}},
       101,
       "",
       "thread 'main' failed:\nVORN_TEST_THREADS is `many`, should be a positive integer\n"},
      {"threads_huge", {}, {{"VORN_TEST_THREADS", "18446744073709551615"}}, 0, all_passed, ""},
      {"stack_text", {}, {{"VORN_MIN_STACK", "big"}}, 0, all_passed, ""},
      {"stack_tiny", {}, {{"VORN_MIN_STACK", "1"}}, 0, all_passed, ""},
      {"stack_one_tebibyte", {}, {{"VORN_MIN_STACK", "1099511627776"}}, 0, all_passed, ""},
      {"nocapture_odd", {}, {{"VORN_TEST_NOCAPTURE", "\xff"}}, 0, all_passed, ""},
      {"backtrace_odd", {}, {{"VORN_BACKTRACE", ""}}, 0, all_passed, ""},
      {"experimental_without_switch", {}, {{"VORN_TEST_EXPERIMENTAL", ""}}, 0, all_passed, ""},
      {"shuffle_seed_bad",
       {"-Xexperimental"},
       with("VORN_TEST_SHUFFLE_SEED", "x"),
       101,
       "",
       "thread 'main' failed:\nVORN_TEST_SHUFFLE_SEED is `x`, should be a number\n"},
      {"time_unit_bad",
       {"-Xexperimental", "--ensure-time"},
       with("VORN_TEST_TIME_UNIT", "9"),
       101,
       "",
       "thread 'main' failed:\nVORN_TEST_TIME_UNIT is `9`, should be WARN_MS,CRITICAL_MS: two "
       "positive numbers of milliseconds, the first not above the second\n"},
      {"term_unknown", {"--color=always"}, {{"TERM", "no-such-terminal"}}, 0, all_passed, ""},
      {"threads_max_argument", {"--test-threads", "18446744073709551615"}, {}, 0, all_passed, ""},
  };
}

class BadEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(BadEnvironment, EndsWithItsDocumentedStatus) {
  const EnvironmentCase& c = GetParam();
  auto result = test_support::run({VORN_TESTS_EXE, c.args, c.environment});
  // A signal of 0 means the process exited on its own instead of being killed.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, c.status);
  // An empty out_contains matches any output, so the failing cases only constrain stderr.
  EXPECT_THAT(result.out, HasSubstr(c.out_contains));
  EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadEnvironment, testing::ValuesIn(environment_cases()),
                         [](const auto& info) { return std::string(info.param.name); });
TEST(BadEnvironment, ThreadVariableMustBeAPositiveInteger) {
  // Zero, negative, empty and text values are rejected, as is a 20-digit number above UINT64_MAX.
  // UINT64_MAX itself is accepted in the table above.
  for (const char* value : {"0", "-1", "", "two", "99999999999999999999"}) {
    auto result = run_in_process({&a}, {}, {{"VORN_TEST_THREADS", value}});
    EXPECT_EQ(result.status, 101) << value;
    // Nothing reaches stdout, so the value is rejected before any test starts.
    EXPECT_EQ(result.out, "") << value;
    EXPECT_EQ(result.err, "thread 'main' failed:\nVORN_TEST_THREADS is `" + std::string(value) +
                              "`, should be a positive integer\n");
  }
  auto accepted = run_in_process({&a}, {}, {{"VORN_TEST_THREADS", "3"}});
  EXPECT_EQ(accepted.status, 0);
  // With --test-threads given, the bad variable "x" is never rejected, so the argument takes
  // precedence over the environment.
  auto overridden = run_in_process({&a}, {"--test-threads", "1"}, {{"VORN_TEST_THREADS", "x"}});
  EXPECT_EQ(overridden.status, 0);
}

TEST(BadEnvironment, StackSizeFallsBackToDefault) {
  // 4194304 is 4 MiB. Each value must let both a plain test and one that spawns a thread pass.
  for (const char* value : {"abc", "", "0", "1", "4194304"}) {
    auto result = run_in_process({&a, &h}, {}, {{"VORN_MIN_STACK", value}});
    EXPECT_EQ(result.status, 0) << value;
  }
}

}  // namespace
