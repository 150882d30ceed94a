// Faults users meet, end to end: bad environment values, unusable log
// paths, extreme thread counts and stacks, floods of output, many tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "support/subprocess.hpp"

namespace {

using test_support::Invocation;
using testing::HasSubstr;

// Summary line of the tests executable when all three of its tests pass; cases that must run
// normally expect it on stdout.
const std::string all_passed =
    "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out";

// One row of the table below: arguments and environment for the tests executable, the expected
// exit status, a substring stdout must contain (empty matches anything), and stderr compared
// exactly.
struct EnvironmentCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> environment;
  int status;
  std::string out_contains;
  std::string err;  // exact
  // Makes gtest show only the case name in failure messages instead of the row's bytes.
  friend void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<EnvironmentCase> environment_cases() {
  const std::map<std::string, std::optional<std::string>> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};
  // Copies the unlocked environment and adds one variable, for cases whose option is read only
  // once experimental features are enabled.
  auto with = [&](std::string name, std::string value) {
    auto env = unlocked;
    env[name] = value;
    return env;
  };
  // Refused values exit 101 with an exact message on stderr. Accepted values must run all three
  // tests normally with stderr empty: 18446744073709551615 (the largest 64-bit unsigned value) as
  // a thread count, a one-byte or a tebibyte stack, a non-UTF-8 byte, an empty variable and an
  // unknown terminal.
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
  // Requiring signal 0 tells a crash apart from a refusal, including in cases that expect status
  // 0.
  auto result = test_support::run({VORN_TESTS_EXE, c.args, c.environment});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, c.status);
  EXPECT_THAT(result.out, HasSubstr(c.out_contains));
  EXPECT_EQ(result.err, c.err);
}

// The case's name becomes the parameter part of each generated test name.
INSTANTIATE_TEST_SUITE_P(Cases, BadEnvironment, testing::ValuesIn(environment_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogPath, EveryUnusablePathIsAnIoErrorWithItsCause) {
  // A missing directory, an unwritable file and a directory each give a different OS error kind,
  // and the message must carry it. Each path is tried with --list and with --exact; both report
  // under the same "io error when listing tests" prefix and leave stdout empty.
  const std::vector<std::pair<std::string, std::string>> paths{
      {"/nonexistent-folder/log", "kind: NotFound"},
      {"/sys/vorn-log", "kind: PermissionDenied"},  // not writable, even for root
      {"/proc", "kind: IsADirectory"},
  };
  for (const auto& [path, kind] : paths) {
    for (const char* mode : {"--list", "--exact"}) {
      auto result = test_support::run({VORN_TESTS_EXE, {"--logfile", path, mode}});
      EXPECT_EQ(result.status, 101) << path;
      EXPECT_THAT(result.err, HasSubstr("error: io error when listing tests: Os { code: "));
      EXPECT_THAT(result.err, HasSubstr(kind)) << path;
      EXPECT_EQ(result.out, "") << path;
    }
  }
}

TEST(Output, HundredMegabytesAreShownWholeWithBoundedMemory) {
  auto result = test_support::run({VORN_FIXTURE_EXE, {}, {{"FIXTURE_TABLE", "flood"}}});
  EXPECT_EQ(result.status, 101);
  // 1600 × 64 × 1024 = 104,857,600 bytes. stdout must be longer than that, and must contain a run
  // of 1000 x's directly followed by the failure line, so the tail of the flood reached the
  // report.
  const std::size_t flood = 1600u * 64 * 1024;
  EXPECT_GT(result.out.size(), flood);
  EXPECT_NE(result.out.find(std::string(1000, 'x') + "\nthread 'flood::hundred_megabytes' failed"),
            std::string::npos);
  // The bound is 3 × 100 × 1024 + 64 × 1024 = 372,736 KiB. That is three times the output size
  // plus 64 MiB, so the run may not keep many copies of it in memory.
  EXPECT_LT(result.max_rss_kib, 3 * 100 * 1024 + 64 * 1024) << "peak RSS in KiB";
}

TEST(Scale, TenThousandTestsOnSixtyFourThreads) {
  // Ten thousand tests from the scale fixture on 64 threads in quiet mode must all pass, and the
  // summary must count all of them.
  auto result = test_support::run(
      {VORN_FIXTURE_EXE, {"--test-threads", "64", "-q"}, {{"FIXTURE_TABLE", "scale"}}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("test result: ok. 10000 passed; 0 failed;"));
  EXPECT_THAT(result.out, HasSubstr(" 87/10000\n"));
}

}  // namespace
