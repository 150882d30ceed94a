// Process mode: each test in a child process of the runner's executable.
// A run gives the report of thread mode; a child's end fails only its test;
// death tests pass only when their process ends as declared; no child
// outlives the runner or inherits its descriptors.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/run_mode.hpp"
#include "support/subprocess.hpp"

// Lets EndedRunner pass this test's own environment on to the runner it spawns, after the
// variables it adds.
extern char** environ;

namespace {

using test_support::Invocation;
using testing::HasSubstr;

using test_support::in_mode;
using test_support::Mode;
using test_support::mode_name;
using test_support::sanitized;

// Reads the whole file into a string. A file that does not exist (yet) gives no characters and so
// reads as empty, which the pid-file polling in EndedRunner relies on.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Timings made fixed; with sorted, the lines in byte order, for runs whose
// lines come in the order of completion.
std::string normalised(const std::string& text, bool sorted) {
  // Compiled once. The group keeps each timing's prefix and only the value after it becomes T, so
  // "finished in 0.52s" becomes "finished in Ts" and timestamp="2x:..." becomes timestamp="T".
  static const std::regex timing(
      "(finished in |\"duration_s\": ?|time=\"|timestamp=\"|\"timestamp\": ?\")[0-9.:TZ+-]+");
  std::string fixed = std::regex_replace(text, timing, "$1T");
  // Single-threaded runs keep their order, so their lines are compared as written.
  if (!sorted) return fixed;
  std::vector<std::string> lines;
  std::istringstream in(fixed);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // After sorting, every line ends with '\n', so a text without a final line end gains one. Both
  // modes' outputs go through the same step, so the comparison stays fair.
  std::ranges::sort(lines);
  std::string out;
  for (const std::string& line : lines) out += line + '\n';
  return out;
}

// One run configuration. It is run once in thread mode and once in process mode, and the two
// outputs are compared.
struct SameRunCase {
  const char* name;
  const char* table;  // of the runner fixture; null: the suite fixture's tests
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> environment = {};
  // With several test threads, lines come in order of completion, which differs between runs, so
  // they are compared sorted.
  bool completion_order = false;      // more than one thread: lines compare sorted
  const char* report_file = nullptr;  // written by the run, compared too
  // Makes gtest name the case by its name in failure messages, instead of dumping its bytes.
  friend void PrintTo(const SameRunCase& c, std::ostream* out) { *out << c.name; }
};

// All files the runs write go here. Each test removes its own file first, so a file left by an
// earlier run is never read as this run's.
const std::string scratch = VORN_BINARY_DIR "/process_mode_scratch";

// Almost every case starts from one test thread so both modes print in the same order. For
// example, with({"passes"}) gives {"--test-threads", "1", "passes"}.
std::vector<SameRunCase> same_run_cases() {
  const std::vector<std::string> one{"--test-threads", "1"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = one;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The experimental options go together with VORN_TEST_EXPERIMENTAL=1 in each case that uses
  // them.
  return {
      {"passing_run", "mixed", with({"passes"})},
      {"failing_run", "mixed", one},
      {"module_failure", "wrong_constant", one},
      {"terse", "mixed", with({"-q"})},
      {"show_output", "mixed", with({"--show-output"})},
      {"selection", "mixed", with({"--include-ignored", "--skip", "prints_and_p"})},
      {"exact_filter", "mixed", with({"--exact", "mixed::fails", "mixed::passes"})},
      {"bench_ignores_all", "mixed", with({"--bench"})},
      {"json",
       "mixed",
       with({"-Xexperimental", "--format", "json"}),
       {{"VORN_TEST_EXPERIMENTAL", "1"}}},
      {"junit",
       "mixed",
       with({"-Xexperimental", "--format", "junit"}),
       {{"VORN_TEST_EXPERIMENTAL", "1"}}},
      {"fail_fast",
       "mixed",
       with({"-Xexperimental", "--fail-fast"}),
       {{"VORN_TEST_EXPERIMENTAL", "1"}}},
      {"no_capture", "mixed", with({"--no-capture"})},
      {"shard", "many", one, {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}}},
      {"many_threads", "many", {"--test-threads", "4"}, {}, true},
      {"log_file", "mixed", with({"--logfile", scratch + "/log.txt"}), {}, false, "log.txt"},
      {"report_file",
       "mixed",
       one,
       {{"VORN_TEST_OUTPUT", "junit:" + scratch + "/report.xml"}},
       false,
       "report.xml"},
      // The child sees what the run's setup made; the setup's and the
      // teardown's output are the runner's, not the tests'.
      {"typed_generated_sectioned_and_hooks", nullptr,
       with({"typed::", "generated::", "sections::", "fixtures::", "hooks::"})},
      {"failed_setup", nullptr, with({"hooks::"}), {{"FIXTURE_SETUP", "fail"}}},
      {"failed_teardown", nullptr, with({"hooks::"}), {{"FIXTURE_TEARDOWN", "fail"}}},
      {"repeat_passing",
       nullptr,
       with({"generated::", "typed::", "--skip", "wrong", "--skip", "fits_in"}),
       {{"VORN_TEST_REPEAT", "3"}}},
      {"repeat_until_failure",
       nullptr,
       with({"--exact", "flaky::fails"}),
       {{"VORN_TEST_REPEAT", "until-failure"}}},
      {"break_without_debugger",
       nullptr,
       with({"--exact", "flaky::fails"}),
       {{"VORN_TEST_BREAK", "1"}}},
  };
}

class SameRun : public testing::TestWithParam<SameRunCase> {};

// The run's result, plus the text of the report file the case names (empty when it names none).
struct Observed {
  test_support::ProcessResult result;
  std::string report_file;
};

// The fixture executable runs a named table and the suite executable runs its own tests.
// FIXTURE_TABLE is set after the case's environment is copied in, so the table always wins.
Observed observe(const SameRunCase& c, Mode mode) {
  std::filesystem::create_directories(scratch);
  Invocation invocation{c.table != nullptr ? VORN_FIXTURE_EXE : VORN_SUITE_EXE, c.args,
                        c.environment};
  if (c.table != nullptr) invocation.environment["FIXTURE_TABLE"] = c.table;
  Observed observed{test_support::run(in_mode(invocation, mode))};
  if (c.report_file != nullptr) {
    observed.report_file = read_file(scratch + "/" + c.report_file);
    // The report file is removed after reading, so the process-mode run must write its own. A
    // stale thread-mode file cannot make the comparison pass.
    std::filesystem::remove(scratch + "/" + c.report_file);
  }
  return observed;
}

// Thread mode runs first as the reference. Process mode must match its exit status, stdout and
// report file after normalising, and must not end by a signal.
TEST_P(SameRun, ProcessModeWritesTheReportOfThreadMode) {
  const SameRunCase& c = GetParam();
  const Observed threads = observe(c, Mode::threads);
  const Observed processes = observe(c, Mode::processes);
  EXPECT_EQ(processes.result.status, threads.result.status);
  EXPECT_EQ(processes.result.signal, 0);
  EXPECT_EQ(normalised(processes.result.out, c.completion_order),
            normalised(threads.result.out, c.completion_order));
  EXPECT_EQ(normalised(processes.report_file, c.completion_order),
            normalised(threads.report_file, c.completion_order));
  // Guards against two empty outputs comparing equal and passing without testing anything.
  EXPECT_FALSE(threads.result.out.empty());
}

INSTANTIATE_TEST_SUITE_P(ProcessMode, SameRun, testing::ValuesIn(same_run_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Capture in a child takes everything the test's process writes: C stdio
// and threads the runner does not know, too.
TEST(ProcessMode, CapturesEverythingTheChildWrites) {
  // --show-output prints the captured output of passing tests too, so the printf and plain-thread
  // sections appear even though those tests pass.
  Invocation invocation{VORN_FIXTURE_EXE, {"--test-threads", "1", "--show-output"}};
  invocation.environment["FIXTURE_TABLE"] = "printing";
  const auto result = test_support::run(in_mode(invocation, Mode::processes));
  // 101 because printing::then_fails fails.
  EXPECT_EQ(result.status, 101);
  // The text holds characters special to XML and JSON. The console report must show them exactly
  // as printed.
  EXPECT_THAT(result.out, HasSubstr("---- printing::through_printf stdout ----\n"
                                    "printf <b>\"&\" {\"json\": 1}\n"));
  EXPECT_THAT(result.out, HasSubstr("---- printing::from_plain_thread stdout ----\n"
                                    "plain thread </testsuite>\nplain thread printf ]]>\n"));
  EXPECT_THAT(result.out, HasSubstr("---- printing::then_fails stdout ----\n"
                                    "printed by a failing test\nthread 'printing::then_fails' "
                                    "failed at "));
}

TEST(ProcessMode, ForceRunInProcessKeepsThreads) {
  // An experimental option, enabled only by -Xexperimental together with VORN_TEST_EXPERIMENTAL=1.
  Invocation invocation{VORN_FIXTURE_EXE,
                        {"--test-threads", "1", "-Xexperimental", "--force-run-in-process"}};
  invocation.environment["FIXTURE_TABLE"] = "printing";
  invocation.environment["VORN_TEST_EXPERIMENTAL"] = "1";
  const auto result = test_support::run(in_mode(invocation, Mode::processes));
  // On threads C stdio passes the capture by.
  EXPECT_THAT(result.out, HasSubstr("printf <b>"));
  // The printf text still shows up, but outside any captured section, so no section heading names
  // it.
  EXPECT_THAT(result.out, testing::Not(HasSubstr("---- printing::through_printf stdout")));
}

// The fault table: each fault fails its own test with its reason, after
// the test's output, and every other test is reported.
struct FaultRow {
  const char* test;
  std::string reason;
  // Compared only as a substring, so it can be part of a line, as in "checked in a destructor".
  std::string output;           // written by the test before the fault
  // With this set, a sanitized build only checks the test's result line, not its section.
  bool sanitizer_owns = false;  // the sanitizers end such a process themselves
  friend void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.test; }
};

// For example, ended_by("SIGABRT") gives "the test's process ended by signal SIGABRT\n", the last
// line of that test's section.
std::string ended_by(const char* signal) {
  return std::string("the test's process ended by signal ") + signal + "\n";
}

// Shared by exit_0 and underscore_exit_0: exiting with status 0 before the hand-over still fails
// the test.
const std::string exited_0 =
    "the test's process exited with status 0 before handing over the test's outcome\n";

// Twelve rows, each failing in its own way. FaultTableRunReportsEveryOtherTest expects exactly 12
// failed beside the one passing test.
std::vector<FaultRow> fault_rows() {
  return {
      {"fault::abort", ended_by("SIGABRT"), "text before abort\n"},
      {"fault::check_in_noexcept_destructor", ended_by("SIGABRT"), "checked in a destructor"},
      {"fault::check_on_plain_thread", ended_by("SIGABRT"), "fails on a plain thread"},
      {"fault::endless_loop",
       "the test's process was killed: it ran past its critical time limit of 1500 ms\n",
       "looping\n"},
      {"fault::exit_0", exited_0, "before exit\n"},
      {"fault::null_dereference", ended_by("SIGSEGV"), "before the null pointer\n", true},
      {"fault::overflow_on_std_thread", ended_by("SIGSEGV"), "before the thread's overflow\n",
       true},
      {"fault::overflow_on_test_thread", ended_by("SIGABRT"), "has overflowed its stack\n", true},
      {"fault::pthread_exit", "the test ended its thread\n", "before pthread_exit\n"},
      {"fault::raise_segv", ended_by("SIGSEGV"), "before raise\n", true},
      {"fault::terminate", ended_by("SIGABRT"), "before terminate\n"},
      {"fault::underscore_exit_0", exited_0, "before _exit\n"},
  };
}

// The fixture runs once, on first use, in a function-local static. Every FaultTable instance and
// the count test read that one result. Four threads run the faults side by side, so a fault that
// ends one child must not disturb the others. The endless loop's row shows 1500 of
// VORN_TEST_TIME_UNIT as the critical limit that kills it.
const test_support::ProcessResult& fault_run() {
  static const test_support::ProcessResult result = [] {
    Invocation invocation{VORN_FAULT_FIXTURE_EXE, {"-Xexperimental", "--ensure-time"}};
    invocation.environment = {{"FIXTURE_TABLE", "process_faults"},
                              {"VORN_TEST_EXPERIMENTAL", "1"},
                              {"VORN_TEST_TIME_UNIT", "1000,1500"},
                              {"VORN_TEST_THREADS", "4"}};
    return test_support::run(in_mode(invocation, Mode::processes));
  }();
  return result;
}

// The section of one test's captured output in the failures section.
std::string section_of(const std::string& report, const std::string& test) {
  const std::string heading = "---- " + test + " stdout ----\n";
  const auto begin = report.find(heading);
  if (begin == std::string::npos) return {};
  const auto end = report.find("\n---- ", begin + heading.size());
  const auto failures = report.find("\nfailures:\n", begin + heading.size());
  std::string section = report.substr(begin, std::min(end, failures) - begin);
  // The line end that closes the output, and the empty line after it.
  while (section.ends_with("\n\n")) section.pop_back();
  return section;
}

class FaultTable : public testing::TestWithParam<FaultRow> {};

// Signal 0 with status 101 means the runner itself lived through every child's fault and ended
// normally.
TEST_P(FaultTable, FailsOnlyItsOwnTestWithItsReason) {
  const FaultRow& row = GetParam();
  const auto& result = fault_run();
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  // The endless loop's line also tells its time.
  EXPECT_THAT(result.out, HasSubstr("test " + std::string(row.test) + " ... FAILED"));
  // The indented name is the test's entry in the closing list of failures.
  EXPECT_THAT(result.out, HasSubstr("\n    " + std::string(row.test) + "\n"));
  // A sanitizer reports such a fault itself, in place of the runtime.
  if (sanitized && row.sanitizer_owns) return;
  const std::string section = section_of(result.out, row.test);
  EXPECT_THAT(section, HasSubstr(row.output));
  EXPECT_THAT(section, testing::EndsWith(row.reason));
  // The reason is written after the test's own output, not before it.
  EXPECT_LT(section.find(row.output), section.find(row.reason));
}

INSTANTIATE_TEST_SUITE_P(ProcessMode, FaultTable, testing::ValuesIn(fault_rows()),
                         [](const auto& info) {
                           std::string name = info.param.test;
                           return name.substr(name.find("::") + 2);
                         });

TEST(ProcessMode, FaultTableRunReportsEveryOtherTest) {
  const auto& result = fault_run();
  EXPECT_THAT(result.out, HasSubstr("test fault::passes ... ok\n"));
  // Every test of the table is counted, so no fault cost another test its report.
  EXPECT_THAT(result.out, HasSubstr("test result: FAILED. 1 passed; 12 failed; 0 ignored; "
                                    "0 measured; 0 filtered out;"));
}

// Death tests run in a child in either mode and pass only when their
// process ends as declared.
struct DeathRow {
  const char* test;
  bool passes;
  // The whole tail of the failing test's section: what was declared, then what actually happened.
  std::string reason;           // of a failure
  bool sanitizer_owns = false;  // a sanitizer ends the process its own way
  friend void PrintTo(const DeathRow& row, std::ostream* out) { *out << row.test; }
};

// Six rows pass and six fail, matching the "6 passed; 6 failed" that every run of the table must
// report.
std::vector<DeathRow> death_rows() {
  return {
      {"death::aborts", true},
      {"death::exits_3", true},
      {"death::z_plain_passes", true},
      // exit(-1) is status 255; the signal a death test expects ends it there.
      {"death::exit_minus_one", true},
      {"death::raises_sigterm", true},
      {"death::raises_sigint", true},
      {"death::exits_0_not_3", false,
       "the test's process should exit with status 3, but the test's process exited with status "
       "0 before handing over the test's outcome\n"},
      {"death::fails_a_check", false,
       "the test's process should end by signal SIGABRT, but the test failed: check failed: "
       "left == right\n  left: 1\n right: 2\n"},
      {"death::passes_instead", false,
       "the test's process should exit with status 0, but the test returned and passed\n"},
      {"death::segv_not_abort", false,
       "the test's process should end by signal SIGABRT, but the test's process ended by signal "
       "SIGSEGV\n",
       true},
      {"death::segv_not_255", false,
       "the test's process should exit with status 255, but the test's process ended by signal "
       "SIGSEGV\n",
       true},
      // A record that test code wrote into the channel's descriptor is no hand-over.
      {"death::forges_then_segv", false,
       "the test's process should exit with status 0, but the test's process ended by signal "
       "SIGSEGV\n",
       true},
  };
}

// Every row runs in both modes: death tests get a child of their own even in thread mode.
class DeathTests : public testing::TestWithParam<std::tuple<Mode, DeathRow>> {};

TEST_P(DeathTests, PassOnlyWhenTheProcessEndsAsDeclared) {
  const auto& [mode, row] = GetParam();
  Invocation invocation{VORN_FAULT_FIXTURE_EXE, {"--test-threads", "2"}};
  invocation.environment["FIXTURE_TABLE"] = "death";
  // Unlike the fault table, the death table is run again for each row in each mode.
  const auto result = test_support::run(in_mode(invocation, mode));
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  const std::string test = row.test;
  EXPECT_THAT(result.out, HasSubstr("test " + test + " ... " + (row.passes ? "ok" : "FAILED")));
  EXPECT_THAT(result.out, HasSubstr("test result: FAILED. 6 passed; 6 failed;"));
  if (!row.passes && !(sanitized && row.sanitizer_owns)) {
    EXPECT_THAT(section_of(result.out, test), testing::EndsWith(row.reason));
  }
}

// Names combine mode and test, for example mode_name(Mode::threads) + "_aborts".
INSTANTIATE_TEST_SUITE_P(ProcessMode, DeathTests,
                         testing::Combine(testing::Values(Mode::threads, Mode::processes),
                                          testing::ValuesIn(death_rows())),
                         [](const auto& info) {
                           std::string name = std::get<1>(info.param).test;
                           return mode_name(std::get<0>(info.param)) + "_" +
                                  name.substr(name.find("::") + 2);
                         });

// A serial test runs while no other test runs, in a child as on a thread:
// the tests log their start and end to one file.
class SerialTest : public testing::TestWithParam<Mode> {};

// Each test writes "+name" when it starts and "-name" when it ends to one shared log.
TEST_P(SerialTest, RunsWhileNoOtherTestRuns) {
  std::filesystem::create_directories(scratch);
  const std::string log = scratch + "/serial_" + mode_name(GetParam()) + ".log";
  std::filesystem::remove(log);
  Invocation invocation{VORN_FAULT_FIXTURE_EXE, {"--test-threads", "4"}};
  invocation.environment = {{"FIXTURE_TABLE", "serial"}, {"LOG_FILE", log}};
  const auto result = test_support::run(in_mode(invocation, GetParam()));
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  std::vector<std::string> lines;
  std::istringstream in(read_file(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Seven tests, each with a start line and an end line.
  ASSERT_EQ(lines.size(), 14u) << read_file(log);
  int running = 0;
  bool overlapped = false;
  // running counts the tests between their start and end lines. serial::b_alone must start when
  // the count is 0, and its end must be the very next line.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "+serial::b_alone") {
      EXPECT_EQ(running, 0) << "started beside others";
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1], "-serial::b_alone") << "another test ran beside it";
    }
    // A '+' line is a start; every other line is an end.
    running += lines[i].starts_with('+') ? 1 : -1;
    overlapped = overlapped || running > 1;
  }
  // Without any overlap the alone check above would prove nothing, since a fully serial run passes
  // it trivially.
  EXPECT_TRUE(overlapped) << "the other tests should run beside each other";
}

INSTANTIATE_TEST_SUITE_P(ProcessMode, SerialTest, testing::Values(Mode::threads, Mode::processes),
                         [](const auto& info) { return mode_name(info.param); });

// The fixture prints its open descriptors and those it got without close-on-exec. Descriptor 3 is
// the channel and is open, but only 0, 1 and 2 were inherited. The trailing space before the line
// end marks the end of each list.
TEST(ProcessMode, ChildInheritsNoDescriptorButItsChannel) {
  Invocation invocation{VORN_FAULT_FIXTURE_EXE, {"--show-output"}};
  invocation.environment["FIXTURE_TABLE"] = "descriptors";
  const auto result = test_support::run(in_mode(invocation, Mode::processes));
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("open descriptors: 0 1 2 3 "));
  EXPECT_THAT(result.out, HasSubstr("inherited descriptors: 0 1 2 \n"));
}

// Polls /proc for up to 10 s, every 20 ms. A missing stat file means the process is gone.
bool process_gone(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // Gone, or a zombie waiting for whoever adopted it.
    if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The parameter is the signal sent to the runner.
class EndedRunner : public testing::TestWithParam<int> {};

// The runner is spawned here, so this test holds its pid to signal and to wait for.
TEST_P(EndedRunner, LeavesNoChildRunning) {
  std::filesystem::create_directories(scratch);
  const std::string pid_file = scratch + "/child_" + std::to_string(GetParam()) + ".pid";
  std::filesystem::remove(pid_file);
  std::vector<std::string> variables{"FIXTURE_TABLE=sleeper", "VORN_TEST_PROCESSES=1",
                                     "PID_FILE=" + pid_file};
  std::vector<char*> environment;
  // The pointers point into variables, which outlives the spawn and is never resized, so they stay
  // valid.
  for (std::string& variable : variables) environment.push_back(variable.data());
  // The added variables come first, then every entry of this process's environment.
  for (char** each = environ; *each != nullptr; ++each) environment.push_back(*each);
  environment.push_back(nullptr);
  // posix_spawn takes non-const char pointers, so the path is copied into a writable array.
  char program[] = VORN_FAULT_FIXTURE_EXE;
  char* argv[] = {program, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The runner's stdout goes to /dev/null, not into this test's own output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t runner = 0;
  ASSERT_EQ(posix_spawn(&runner, program, &actions, nullptr, argv, environment.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  std::string child_pid;
  // Waits up to 500 × 20 ms = 10 s for the sleeping child to write its pid.
  for (int i = 0; i < 500 && child_pid.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    child_pid = read_file(pid_file);
  }
  ::kill(runner, GetParam());
  int status = 0;
  ::waitpid(runner, &status, 0);
  // Checked only after the kill and waitpid, so the runner is always signalled and reaped, even
  // when the child never started.
  ASSERT_FALSE(child_pid.empty()) << "the child never started";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
  // The child must end along with the runner, even under SIGKILL, which the runner cannot handle.
  EXPECT_TRUE(process_gone(std::stoi(child_pid)));
}

// SIGTERM or SIGINT to a runner in process mode ends the running child,
// completes the report with its test interrupted and ends the runner by
// that signal.
TEST_P(EndedRunner, TerminationRequestCompletesTheReports) {
  // SIGKILL cannot be caught, so the runner gets no chance to complete any report.
  if (GetParam() == SIGKILL) GTEST_SKIP() << "SIGKILL ends the runner at once";
  std::filesystem::create_directories(scratch);
  const std::string started = scratch + "/terminated_" + std::to_string(GetParam()) + ".started";
  const std::string xml = scratch + "/terminated_" + std::to_string(GetParam()) + ".xml";
  std::filesystem::remove(started);
  std::filesystem::remove(xml);
  Invocation invocation{VORN_RUN_END_FIXTURE_EXE, {"--test-threads=1"}};
  invocation.environment = {
      {"FIXTURE_TABLE", "signal"}, {"FIXTURE_STARTED", started}, {"XML_OUTPUT_FILE", xml}};
  // Receives the runner's pid and waits up to 20 s for the test to signal its start. It sends the
  // signal even if that never happens, and the report checks then fail.
  invocation.meanwhile = [&](int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, GetParam());
  };
  const auto result = test_support::run(in_mode(invocation, Mode::processes));
  // sigabbrev_np gives the name without its prefix, so SIGTERM becomes "TERM" and this builds
  // "SIGTERM".
  const std::string name = std::string("SIG") + sigabbrev_np(GetParam());
  EXPECT_EQ(result.signal, GetParam()) << result.err;
  EXPECT_THAT(result.err, HasSubstr("the run got " + name + ": the reports are completed"));
  const std::string report = read_file(xml);
  EXPECT_THAT(report, HasSubstr("<testcase classname=\"interrupt\" name=\"b_waits\""));
  // The running test is marked interrupted, and the tests after it are marked as never started.
  EXPECT_THAT(report, HasSubstr("<error type=\"interrupted\" message=\"interrupted: the run got " +
                                name + " while this test ran\"/>"));
  EXPECT_THAT(report, HasSubstr("<skipped message=\"not run: the run got " + name +
                                " before this test started\"/>"));
  EXPECT_THAT(report, HasSubstr("</testsuites>"));
}

// Instances are named by the signal's short name, such as KILL, TERM or INT.
INSTANTIATE_TEST_SUITE_P(ProcessMode, EndedRunner, testing::Values(SIGKILL, SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
