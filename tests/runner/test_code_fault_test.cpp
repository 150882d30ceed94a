// Test code that does what real test code does: fails on its own threads,
// ends its thread or the process, raises signals, overflows with large
// frames, sets a locale, keeps stream buffers, makes standard output
// non-blocking; and crafted input: terminal descriptions and test tables.
// Every such run ends as documented, never as a success, and loses nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/subprocess.hpp"

namespace {

using test_support::Invocation;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

// The sanitizers that handle a case's signal themselves: both own SIGSEGV
// and SIGBUS, and report stack overflows.
enum Owner : unsigned { none = 0, asan = 1, tsan = 2 };

#if defined(__SANITIZE_ADDRESS__)
// Which sanitizer, if any, this build runs under, compared bitwise with each case's skip_under.
constexpr unsigned active_sanitizer = asan;
#elif defined(__SANITIZE_THREAD__)
constexpr unsigned active_sanitizer = tsan;
#else
constexpr unsigned active_sanitizer = none;
#endif

// A locale with a decimal comma, built once into the build tree.
std::optional<std::string> decimal_comma_locale_path() {
  // Built at most once per process: the static holds the lambda's result, the directory to use as
  // LOCPATH or nullopt.
  static const std::optional<std::string> path = []() -> std::optional<std::string> {
    const std::string dir = VORN_BINARY_DIR "/locale";
    const std::string locale = dir + "/de_DE.UTF-8";
    if (!std::filesystem::exists(locale)) {
      // Built aside and renamed into place: tests in other processes may
      // ask for it at the same time.
      std::filesystem::create_directories(dir);
      // A process-specific name keeps two builders from writing the same path.
      const std::string aside = locale + ".tmp." + std::to_string(::getpid());
      const std::string command = "localedef -i de_DE -f UTF-8 " + aside + " >/dev/null 2>&1";
      // If localedef fails or is missing, the cases that need the locale are skipped.
      if (std::system(command.c_str()) != 0) return std::nullopt;
      std::error_code ignored;
      // Failure is ignored, as another process may have placed the locale first; remove_all clears
      // any aside left over, and the check below decides.
      std::filesystem::rename(aside, locale, ignored);
      std::filesystem::remove_all(aside, ignored);
      // Only a locale that ended up in place counts as built.
      if (!std::filesystem::exists(locale)) return std::nullopt;
    }
    return dir;
  }();
  return path;
}

// Every location in the expected text starts with this prefix; the line number after it is left
// out, so each such expectation is split into two substrings.
const std::string fixture_file = "tests/fixtures/fault_fixture.cpp:";

// One run of the fault fixture and what its output must show; status is checked only when signal
// is 0, so cases ended by a signal give -1.
struct FaultCase {
  const char* name;
  const char* table;
  std::vector<std::string> args;
  int status;  // when it exits
  int signal;  // when a signal ends it
  // Each text must appear somewhere in standard output; err_contains does the same for standard
  // error.
  std::vector<std::string> out_contains;
  std::vector<std::string> err_contains;
  // Empty means unchecked; the same holds for out_matches.
  std::string out_ends_with;
  std::string out_matches;  // a regular expression
  // Bitmask of sanitizers under which the case is skipped.
  unsigned skip_under = none;
  bool needs_locale = false;
  // Passed to the runner as a read delay, to make a slow reader of the output.
  int read_delay_ms = 0;
  // Lets gtest print a case by its name.
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

const std::vector<std::string> threads_1{"--test-threads", "1"};
// Exactly three arguments with -Xexperimental first, the shape the test body looks for to set the
// unlock variable.
const std::vector<std::string> unlocked_format(std::string format) {
  return {"-Xexperimental", "--format", std::move(format)};
}

// Expected endings per fixture table: e.g. with threads_1 a check failing on a spawned thread
// fails only that test and the run goes on, while exit, quick_exit, raised signals and overflows
// end the whole process; the non_blocking cases read 300 ms late and still expect the
// 1023-character line whole.
std::vector<FaultCase> fault_cases() {
  // The last output an aborting or overflowing test writes; those cases require the output to end
  // with it, with nothing from other tests after.
  const std::string dying = "the dying test's output\n";
  return {
      {"spawned_thread_check_fails_its_test",
       "spawn",
       threads_1,
       101,
       0,
       {"test spawn::fails_on_its_thread ... FAILED\n", "test spawn::passes ... ok\n",
        "---- spawn::fails_on_its_thread stdout ----\nbefore the thread\n"
        "thread 'spawn::fails_on_its_thread' failed at " +
            fixture_file,
        ":\ncheck failed: fails on its thread\n", "\nfailures:\n    spawn::fails_on_its_thread\n",
        "test result: FAILED. 1 passed; 1 failed;"}},
      {"exit_after_a_failure_is_a_failure",
       "exit",
       threads_1,
       101,
       0,
       {"test exit::a_fails ... FAILED\n", "test exit::b_exits ... before exit\n"},
       {"\nthread 'exit::b_exits' ended the process: exit was called while tests were running\n"}},
      {"quick_exit_after_a_failure_is_a_failure",
       "quick_exit",
       threads_1,
       101,
       0,
       {"test exit::b_quick_exits ... before quick_exit\n"},
       {"thread 'exit::b_quick_exits' ended the process: quick_exit was called while tests were "
        "running\n"}},
      {"exit_without_a_failure_is_a_failure_too",
       "exit_alone",
       {},
       101,
       0,
       {"before exit\n"},
       {"thread 'exit::exits' ended the process: exit was called while tests were running\n"}},
      {"raised_segv_ends_by_segv",
       "raise_segv",
       {},
       -1,
       SIGSEGV,
       {"before raise\n"},
       {},
       "",
       "",
       asan | tsan},
      {"raised_sigbus_ends_by_sigbus",
       "raise_bus",
       {},
       -1,
       SIGBUS,
       {"before raise\n"},
       {},
       "",
       "",
       asan | tsan},
      {"null_dereference_reports_then_ends_by_segv",
       "null",
       {},
       -1,
       SIGSEGV,
       {"before the null pointer\n"},
       {"thread 'signal::dereferences_null' got SIGSEGV (invalid memory access) at address 0x0, "
        "ending the process\n"},
       "",
       "",
       asan | tsan},
      {"overflow_with_large_frames_is_an_overflow",
       "large_frames",
       {},
       -1,
       SIGABRT,
       {"before the overflow\n"},
       {"thread 'overflow::large_frames' has overflowed its stack\n"
        "fatal runtime error: stack overflow\n"},
       "",
       "",
       asan | tsan},
      {"pthread_exit_fails_the_test_and_the_run_goes_on",
       "pthread_exit",
       {},
       101,
       0,
       {"test thread_exit::ends_its_thread ... FAILED\n", "test thread_exit::passes ... ok\n",
        "before pthread_exit\nthread 'thread_exit::ends_its_thread' failed:\n"
        "the test ended its thread\n",
        "test result: FAILED. 1 passed; 1 failed;"}},
      {"decimal_comma_pretty",
       "locale",
       {},
       0,
       0,
       {"1 passed; 0 failed;"},
       {},
       "",
       "finished in [0-9]+\\.[0-9]{2}s\n",
       none,
       true},
      {"decimal_comma_json",
       "locale",
       unlocked_format("json"),
       0,
       0,
       {"\"passed\":1,"},
       {},
       "",
       "\"duration_s\":[0-9]+\\.[0-9]{6}\\}\n$",
       none,
       true},
      {"decimal_comma_junit",
       "locale",
       unlocked_format("junit"),
       0,
       0,
       {"failures=\"0\""},
       {},
       "",
       "<testcase [^>]*time=\"[0-9]+\\.[0-9]{6}\"",
       none,
       true},
      {"stream_buffers_outlive_the_run",
       "kept_buffer",
       {},
       0,
       0,
       {"2 passed; 0 failed;", "written after the run\n"}},
      {"nothing_after_the_output_of_an_aborting_test",
       "abort_among_many",
       {"--test-threads", "4"},
       -1,
       SIGABRT,
       {},
       {},
       dying},
      {"nothing_after_the_output_of_an_overflowing_test",
       "overflow_among_many",
       {"--test-threads", "4"},
       -1,
       SIGABRT,
       {},
       {"thread 'a::dies' has overflowed its stack\n"},
       dying,
       "",
       asan | tsan},
      {"capture_off_keeps_order_into_a_pipe",
       "nocapture",
       {"--no-capture", "--test-threads", "1"},
       -1,
       SIGABRT,
       {"test nocapture::a_prints ... text of a passing test\nok\n"},
       {},
       "test nocapture::b_aborts ... text before abort\n"},
      {"plain_thread_check_writes_every_running_test",
       "plain_thread",
       {"--test-threads", "2"},
       -1,
       SIGABRT,
       {"---- plain::keeps_running stdout ----\noutput of a test still running\n",
        "---- plain::thread_fails stdout ----\ncaptured before the thread\n"},
       {"thread '<unnamed>' (system name 'plain::thread_f') ended the process: a check failed "
        "at " +
            fixture_file,
        ":\ncheck failed: fails on a plain thread\n"}},
      {"check_out_of_a_destructor_names_test_and_check",
       "destructor",
       {},
       -1,
       SIGABRT,
       {},
       {"thread 'destructor::checks' ended the process: a check failed at " + fixture_file,
        ":\ncheck failed: checked in a destructor\n"}},
      {"non_blocking_output_with_a_slow_reader",
       "non_blocking",
       {},
       101,
       0,
       {std::string(1023, 'n') + "\nthread 'non_blocking::floods' failed at ",
        "test result: FAILED. 0 passed; 1 failed;"},
       {},
       "",
       "",
       none,
       false,
       300},
      {"non_blocking_output_with_capture_off",
       "non_blocking",
       {"--no-capture"},
       101,
       0,
       {std::string(1023, 'n') + "\n", "test result: FAILED. 0 passed; 1 failed;"},
       {},
       "",
       "",
       none,
       false,
       300},
  };
}

class TestCodeFault : public testing::TestWithParam<FaultCase> {};

TEST_P(TestCodeFault, EndsAsDocumentedWithNothingLost) {
  const FaultCase& c = GetParam();
  // Signal cases marked asan | tsan are skipped under either sanitizer.
  if ((c.skip_under & active_sanitizer) != 0) GTEST_SKIP() << "the sanitizer owns this signal";
  // The fixture picks its test table from FIXTURE_TABLE.
  Invocation invocation{VORN_FAULT_FIXTURE_EXE, c.args, {{"FIXTURE_TABLE", c.table}}};
  if (c.needs_locale) {
    const auto locale_path = decimal_comma_locale_path();
    if (!locale_path) GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    // Points the C library at the locale built in the build tree.
    invocation.environment["LOCPATH"] = *locale_path;
    // The C library keeps what it loads for a locale until the end.
    invocation.environment["ASAN_OPTIONS"] = "detect_leaks=0";
  }
  // Matches the shape unlocked_format builds and turns on the experimental options for the run.
  if (c.args.size() == 3 && c.args[0] == "-Xexperimental")
    invocation.environment["VORN_TEST_EXPERIMENTAL"] = "1";
  invocation.read_delay_ms = c.read_delay_ms;
  const auto result = test_support::run(invocation);
  // The signal is compared first; a case ended by a signal has no exit status to check.
  EXPECT_EQ(result.signal, c.signal) << result.err;
  if (c.signal == 0) {
    EXPECT_EQ(result.status, c.status) << result.err;
  }
  for (const std::string& text : c.out_contains) EXPECT_THAT(result.out, HasSubstr(text));
  for (const std::string& text : c.err_contains) EXPECT_THAT(result.err, HasSubstr(text));
  // No case may produce a sanitizer report, whatever its expected ending.
  EXPECT_THAT(result.err, Not(HasSubstr("ThreadSanitizer: data race")));
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR: AddressSanitizer")));
  if (!c.out_ends_with.empty()) {
    EXPECT_THAT(result.out, EndsWith(c.out_ends_with));
  }
  if (!c.out_matches.empty()) {
    EXPECT_TRUE(std::regex_search(result.out, std::regex(c.out_matches))) << result.out;
    // For the locale cases, no digit-comma-digit may appear anywhere, so no number in the report
    // took the decimal comma.
    EXPECT_THAT(result.out, Not(testing::ContainsRegex("[0-9],[0-9]")));
  }
}

// Each case is its own test, named after FaultCase::name.
INSTANTIATE_TEST_SUITE_P(Cases, TestCodeFault, testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
