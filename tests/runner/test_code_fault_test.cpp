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
constexpr unsigned active_sanitizer = asan;
#elif defined(__SANITIZE_THREAD__)
constexpr unsigned active_sanitizer = tsan;
#else
constexpr unsigned active_sanitizer = none;
#endif

// A locale with a decimal comma, built once into the build tree.
std::optional<std::string> decimal_comma_locale_path() {
  static const std::optional<std::string> path = []() -> std::optional<std::string> {
    const std::string dir = VORN_BINARY_DIR "/locale";
    const std::string locale = dir + "/de_DE.UTF-8";
    if (!std::filesystem::exists(locale)) {
      // Built aside and renamed into place: tests in other processes may
      // ask for it at the same time.
      std::filesystem::create_directories(dir);
      const std::string aside = locale + ".tmp." + std::to_string(::getpid());
      const std::string command = "localedef -i de_DE -f UTF-8 " + aside + " >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) return std::nullopt;
      std::error_code ignored;
      std::filesystem::rename(aside, locale, ignored);
      std::filesystem::remove_all(aside, ignored);
      if (!std::filesystem::exists(locale)) return std::nullopt;
    }
    return dir;
  }();
  return path;
}

const std::string fixture_file = "tests/fixtures/fault_fixture.cpp:";

struct FaultCase {
  const char* name;
  const char* table;
  std::vector<std::string> args;
  int status;  // when it exits
  int signal;  // when a signal ends it
  std::vector<std::string> out_contains;
  std::vector<std::string> err_contains;
  std::string out_ends_with;
  std::string out_matches;  // a regular expression
  unsigned skip_under = none;
  bool needs_locale = false;
  int read_delay_ms = 0;
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

const std::vector<std::string> threads_1{"--test-threads", "1"};
const std::vector<std::string> unlocked_format(std::string format) {
  return {"-Xexperimental", "--format", std::move(format)};
}

std::vector<FaultCase> fault_cases() {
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
  if ((c.skip_under & active_sanitizer) != 0) GTEST_SKIP() << "the sanitizer owns this signal";
  Invocation invocation{VORN_FAULT_FIXTURE_EXE, c.args, {{"FIXTURE_TABLE", c.table}}};
  if (c.needs_locale) {
    const auto locale_path = decimal_comma_locale_path();
    if (!locale_path) GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    invocation.environment["LOCPATH"] = *locale_path;
    // The C library keeps what it loads for a locale until the end.
    invocation.environment["ASAN_OPTIONS"] = "detect_leaks=0";
  }
  if (c.args.size() == 3 && c.args[0] == "-Xexperimental")
    invocation.environment["VORN_TEST_EXPERIMENTAL"] = "1";
  invocation.read_delay_ms = c.read_delay_ms;
  const auto result = test_support::run(invocation);
  EXPECT_EQ(result.signal, c.signal) << result.err;
  if (c.signal == 0) {
    EXPECT_EQ(result.status, c.status) << result.err;
  }
  for (const std::string& text : c.out_contains) EXPECT_THAT(result.out, HasSubstr(text));
  for (const std::string& text : c.err_contains) EXPECT_THAT(result.err, HasSubstr(text));
  EXPECT_THAT(result.err, Not(HasSubstr("ThreadSanitizer: data race")));
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR: AddressSanitizer")));
  if (!c.out_ends_with.empty()) {
    EXPECT_THAT(result.out, EndsWith(c.out_ends_with));
  }
  if (!c.out_matches.empty()) {
    EXPECT_TRUE(std::regex_search(result.out, std::regex(c.out_matches))) << result.out;
    EXPECT_THAT(result.out, Not(testing::ContainsRegex("[0-9],[0-9]")));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TestCodeFault, testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Crafted terminal descriptions: colour only from a capability that takes a
// number, never a crash or memory in the report.
struct TerminalCase {
  const char* term;
  bool coloured;
  std::string ok;  // the coloured result word, when coloured
};

TEST(CraftedTerminal, ColourOnlyFromNumericCapabilities) {
  const std::vector<TerminalCase> cases{
      {"vorn-string-setaf", false},
      {"vorn-far-parameter", false},
      {"vorn-setf", true, "\x1b[32mok\x1b[m"},
      {"vorn-colour", true, "\x1b[32mok\x1b[m"},
  };
  for (const TerminalCase& c : cases) {
    const auto result = test_support::run(
        {VORN_TESTS_EXE, {"--color=always"}, {{"TERM", c.term}, {"TERMINFO", VORN_TERMINFO_DIR}}});
    EXPECT_EQ(result.signal, 0) << c.term;
    EXPECT_EQ(result.status, 0) << c.term;
    EXPECT_THAT(result.out, HasSubstr("3 passed; 0 failed;")) << c.term;
    if (c.coloured) {
      EXPECT_THAT(result.out, HasSubstr(c.ok)) << c.term;
    } else {
      EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << c.term;
    }
  }
}

void pass() {}
constexpr vorn_test::TestEntry passing =
    test_support::make_entry("colour::passes", &test_support::run<pass>, "colour.cpp");

// TERM comes from the runner's environment, not from the process's.
TEST(CraftedTerminal, TermComesFromTheInjectedEnvironment) {
  ::setenv("TERMINFO", VORN_TERMINFO_DIR, 1);
  ::unsetenv("TERM");
  const auto injected =
      test_support::run_in_process({&passing}, {"--color=always"}, {{"TERM", "vorn-colour"}});
  EXPECT_THAT(injected.out, HasSubstr("\x1b[32mok\x1b[m"));
  ::setenv("TERM", "vorn-colour", 1);
  const auto process_only = test_support::run_in_process({&passing}, {"--color=always"});
  EXPECT_EQ(process_only.out.find('\x1b'), std::string::npos);
  ::unsetenv("TERM");
  ::unsetenv("TERMINFO");
}

// The test table is the runner's input.
struct TableCase {
  const char* name;
  std::vector<std::string_view> names;
  std::string err;
};

TEST(TestTable, BadNamesAreRefused) {
  const std::vector<TableCase> cases{
      {"empty", {"a::one", ""}, "error: invalid test table: entry 1 has an empty name\n"},
      {"not_utf8",
       {"a::\xff"},
       "error: invalid test table: entry 0 has a name that is not valid UTF-8: "
       "`a::\xef\xbf\xbd`\n"},
      {"newline",
       {"a::b\ntest result: ok"},
       "error: invalid test table: entry 0 has a name with a control character: "
       "`a::b\\u{0a}test result: ok`\n"},
      {"delete",
       {"a::\x7f"},
       "error: invalid test table: entry 0 has a name with a control "
       "character: `a::\\u{7f}`\n"},
      {"c1_control",
       {"a::\xc2\x85"},
       "error: invalid test table: entry 0 has a name with a "
       "control character: `a::\\u{85}`\n"},
      {"duplicate",
       {"a::one", "a::two", "a::one"},
       "error: invalid test table: the name `a::one` appears more than once\n"},
  };
  for (const TableCase& c : cases) {
    std::vector<vorn_test::TestEntry> entries;
    for (std::string_view name : c.names)
      entries.push_back(test_support::make_entry(name, &test_support::run<pass>, "table.cpp"));
    std::vector<const vorn_test::TestEntry*> table;
    for (const auto& e : entries) table.push_back(&e);
    for (const char* mode : {"--list", "--exact"}) {
      const auto result = test_support::run_in_process(table, {mode});
      EXPECT_EQ(result.status, 101) << c.name;
      EXPECT_EQ(result.err, c.err) << c.name;
      EXPECT_EQ(result.out, "") << c.name;
    }
  }
  const vorn_test::TestEntry accented =
      test_support::make_entry("a::\xc3\xa9t\xc3\xa9", &test_support::run<pass>, "table.cpp");
  EXPECT_EQ(test_support::run_in_process({&accented}, {}).status, 0);
}

// Thread creation that fails with EAGAIN while more than `limit` threads
// are made and not yet joined, like a stack that cannot be mapped.
std::atomic<int> unjoined{0};
std::atomic<int> limit{0};
std::atomic<int> on_runner_thread{0};
pthread_t runner_thread;

int limited_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
  if (unjoined.fetch_add(1) >= limit) {
    --unjoined;
    return EAGAIN;
  }
  return pthread_create(thread, attr, body, arg);
}

int counted_join(pthread_t thread, void** result) {
  const int error = pthread_join(thread, result);
  --unjoined;
  return error;
}

void sleep_briefly() {
  if (pthread_equal(pthread_self(), runner_thread)) ++on_runner_thread;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

struct SpawnCase {
  int limit;
  int max_on_runner_thread;
};

TEST(ThreadShortage, LaterTestsGetThreadsAgain) {
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) names.push_back("shortage::t" + std::to_string(100 + i));
  std::vector<vorn_test::TestEntry> entries;
  for (const auto& name : names)
    entries.push_back(test_support::make_entry(name, &test_support::run<sleep_briefly>, "s.cpp"));
  std::vector<const vorn_test::TestEntry*> table;
  for (const auto& e : entries) table.push_back(&e);
  // With a limit of 2 threads no test needs the runner's own thread; with
  // none at all every test runs there.
  for (const SpawnCase c : {SpawnCase{2, 0}, SpawnCase{0, 24}}) {
    limit = c.limit;
    on_runner_thread = 0;
    runner_thread = pthread_self();
    vorn_test::detail::RunnerContext context;
    context.environment = [](const char*) -> const char* { return nullptr; };
    context.stdout_fd = ::memfd_create("stdout", 0);
    context.stderr_fd = ::memfd_create("stderr", 0);
    context.thread_functions = {limited_create, counted_join};
    const std::vector<const char*> args{"runner", "--test-threads", "8"};
    EXPECT_EQ(vorn_test::detail::run_main(table, args, context), 0);
    EXPECT_THAT(test_support::read_back(context.stdout_fd), HasSubstr("24 passed; 0 failed;"));
    (void)test_support::read_back(context.stderr_fd);
    EXPECT_EQ(on_runner_thread, c.max_on_runner_thread) << "limit " << c.limit;
    EXPECT_EQ(unjoined, 0);
  }
}

int refused_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EPERM; }

TEST(ThreadShortageDeathTest, OtherSpawnFailuresEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const vorn_test::TestEntry entry =
      test_support::make_entry("spawn::refused", &test_support::run<pass>, "s.cpp");
  const auto run_refused = [&entry] {
    vorn_test::detail::RunnerContext context;
    context.environment = [](const char*) -> const char* { return nullptr; };
    context.stdout_fd = ::memfd_create("stdout", 0);
    context.thread_functions = {refused_create, pthread_join};
    const std::vector<const char*> args{"runner", "--test-threads", "2"};
    const std::vector<const vorn_test::TestEntry*> table{&entry};
    (void)vorn_test::detail::run_main(table, args, context);
  };
  EXPECT_EXIT(run_refused(), testing::ExitedWithCode(101),
              "failed to spawn thread to run test: Os \\{ code: 1, kind: PermissionDenied");
}

}  // namespace
