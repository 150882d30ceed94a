// Faults that reach the process: overflows, aborts, broken standard output,
// closed descriptors, and the terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "support/subprocess.hpp"

namespace {

using test_support::Invocation;
using test_support::Stdout;
using testing::HasSubstr;

Invocation fixture(const std::string& table, std::vector<std::string> args = {}) {
  return {VORN_FIXTURE_EXE, std::move(args), {{"FIXTURE_TABLE", table}}};
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Expects the process to end by SIGABRT, with standard error naming the overflowing test's thread
// in the runner's "thread '...'" form. It is skipped under a sanitizer because the sanitizer
// reports the overflow in its own way.
TEST(Faults, StackOverflowAbortsNamingTheTest) {
  if (sanitized) GTEST_SKIP() << "the sanitizer reports overflows itself";
  auto result = test_support::run(fixture("overflow"));
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_THAT(result.err,
              HasSubstr("thread 'overflow::deep_recursion' has overflowed its stack\n"));
}

// With one test thread, the test's captured line "about to terminate" must reach standard output
// before the process ends by SIGABRT. Standard error must name the thread that ended the process.
TEST(Faults, TerminateWritesCapturedOutputFirst) {
  auto result = test_support::run(fixture("terminate", {"--test-threads", "1"}));
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_THAT(result.out, HasSubstr("test terminate::prints_first ... about to terminate\n"));
  EXPECT_THAT(result.err, HasSubstr("thread 'terminate::prints_first' ended the process"));
}

// As in the terminate case, output the test captured must be written out before the abort signal
// ends the process.
TEST(Faults, AbortWritesCapturedOutputFirst) {
  auto result = test_support::run(fixture("abort"));
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_THAT(result.out, HasSubstr("about to abort\n"));
}

// Standard output is a pipe whose read end is closed. The runner must exit by itself, with no
// signal and status 101, after printing a single error line quoting the operating system's error.
TEST(Faults, ClosedPipeIsAnIoError) {
  Invocation invocation{VORN_TESTS_EXE};
  invocation.stdout_mode = Stdout::closed_pipe;
  auto result = test_support::run(invocation);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err,
            "error: io error when listing tests: Os { code: 32, kind: BrokenPipe, message: "
            "\"Broken pipe\" }\n");
}

// A plain run, --list and --help are each run with standard output on /dev/full. Every one must
// exit 101 with the same storage-full message, so even help text has its write checked.
TEST(Faults, FullDiskIsAnIoErrorForRunAndList) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--list"}, {"--help"}}) {
    Invocation invocation{VORN_TESTS_EXE, args};
    invocation.stdout_mode = Stdout::dev_full;
    auto result = test_support::run(invocation);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err,
              "error: io error when listing tests: Os { code: 28, kind: StorageFull, message: "
              "\"No space left on device\" }\n");
  }
}

// First only standard output is closed; the run must succeed with nothing on standard error. Then
// all three standard descriptors are closed, and the run must still exit 0.
TEST(Faults, ClosedDescriptorsBecomeDevNull) {
  Invocation closed_stdout{VORN_TESTS_EXE};
  closed_stdout.stdout_mode = Stdout::closed_descriptor;
  auto result = test_support::run(closed_stdout);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  Invocation all_closed{VORN_TESTS_EXE};
  all_closed.close_all_standard = true;
  EXPECT_EQ(test_support::run(all_closed).status, 0);
}

// One thread keeps the order fixed. The report must hold the FAILED and ok lines, the
// captured-output header with the source location, the left and right values of the failed check,
// the error of a call that had to succeed, and the failures summary with 1 passed and 2 failed.
TEST(UnitTests, WrongConstantFailsWithLeftAndRight) {
  auto result = test_support::run(fixture("wrong_constant", {"--test-threads", "1"}));
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("test tests::applies_korvane_fields ... FAILED\n"));
  EXPECT_THAT(result.out, HasSubstr("test tests::passes ... ok\n"));
  EXPECT_THAT(result.out, HasSubstr("---- tests::applies_korvane_fields stdout ----\n"
                                    "thread 'tests::applies_korvane_fields' failed at "
                                    "tests/fixtures/runner_fixture.cpp:"));
  EXPECT_THAT(result.out, HasSubstr("check failed: left == right\n  left: 4294622430\n"
                                    " right: 4294622431\n"));
  EXPECT_THAT(result.out, HasSubstr("call had to succeed but returned an error: "
                                    "Link(\"relocation outside section\")\n"));
  EXPECT_THAT(result.out, HasSubstr("\nfailures:\n    tests::applies_korvane_fields\n"
                                    "    tests::failing_call\n\ntest result: FAILED. 1 passed; "
                                    "2 failed; 0 ignored; 0 measured; 0 filtered out;"));
}

// Rebuilds the exact terse report expected for the "many" table of 200 tests, up to the failures
// heading. Standard output must start with it.
TEST(TerseReport, ProgressMarksEvery87Characters) {
  auto result = test_support::run(fixture("many", {"-q", "--test-threads", "1"}));
  EXPECT_EQ(result.status, 101);
  // Characters and failed lines, rebuilt from the fixture's rule.
  std::string expected = "\nrunning 200 tests\n";
  // column counts the marks on the current line; it goes back to 0 after each progress suffix and
  // after each failure line.
  std::size_t column = 0;
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many::t%03d", i);
    // This is the fixture's rule. Test i is ignored (mark "i") when i % 13 == 5, and that check
    // comes first. Otherwise it fails when i % 17 == 3. For example, i = 3 gives 3 % 13 = 3 and 3
    // % 17 = 3, so t003 fails; i = 5 is ignored.
    if (i % 13 != 5 && i % 17 == 3) {
      // A failure ends a partly filled line of marks with the count of tests before it. For i = 3,
      // after three marks the line ends with " 3/200", and then "many::t003 --- FAILED" gets a
      // line of its own.
      if (column > 0) expected += " " + std::to_string(i) + "/200\n";
      expected += std::string(name) + " --- FAILED\n";
      column = 0;
      continue;
    }
    expected += i % 13 == 5 ? "i" : ".";
    // After 87 marks, the line ends with the number of tests done so far, i + 1; for example "
    // 87/200" when nothing has broken the first line.
    if (++column == 87) {
      expected += " " + std::to_string(i + 1) + "/200\n";
      column = 0;
    }
  }
  expected += "\nfailures:\n";
  EXPECT_THAT(result.out, testing::StartsWith(expected));
}

// Sets TERM to the given name and points TERMINFO at the test's terminfo directory, so whether
// colours are available depends on the entries found there.
std::map<std::string, std::optional<std::string>> colour_terminal(const char* term) {
  return {{"TERM", term}, {"TERMINFO", VORN_TERMINFO_DIR}};
}

// With --color always, only the result words get green escape codes: "ok" on a test line and on
// the result line. A terminal entry without colours ("vorn-mono") and an unknown TERM both give
// output with no escape sequence at all.
TEST(Colour, AlwaysColoursResultWordsOnly) {
  auto result = test_support::run(
      {VORN_TESTS_EXE, {"--color", "always", "--test-threads=1"}, colour_terminal("vorn-colour")});
  EXPECT_THAT(result.out, HasSubstr("test tests::applies_korvane_fields ... \x1b[32mok\x1b[m\n"));
  EXPECT_THAT(result.out, HasSubstr("test result: \x1b[32mok\x1b[m. 3 passed;"));
  auto mono =
      test_support::run({VORN_TESTS_EXE, {"--color", "always"}, colour_terminal("vorn-mono")});
  EXPECT_THAT(mono.out, testing::Not(HasSubstr("\x1b[")));
  auto unknown =
      test_support::run({VORN_TESTS_EXE, {"--color=always"}, colour_terminal("no-such")});
  EXPECT_THAT(unknown.out, testing::Not(HasSubstr("\x1b[")));
}

// With automatic colour, escape codes appear only when standard output is a terminal and output is
// captured.
TEST(Colour, AutoColoursOnlyATerminalWithCapture) {
  Invocation terminal{VORN_TESTS_EXE, {"--test-threads=1"}, colour_terminal("vorn-colour")};
  terminal.stdout_mode = Stdout::terminal;
  EXPECT_THAT(test_support::run(terminal).out, HasSubstr("\x1b[32mok\x1b[m"));
  // The arguments accumulate, so this run has both --test-threads=1 and --no-capture.
  terminal.args.push_back("--no-capture");
  EXPECT_THAT(test_support::run(terminal).out, testing::Not(HasSubstr("\x1b[")));
  // This replaces all the earlier arguments with --color=never alone.
  terminal.args = {"--color=never"};
  EXPECT_THAT(test_support::run(terminal).out, testing::Not(HasSubstr("\x1b[")));
  auto piped = test_support::run({VORN_TESTS_EXE, {}, colour_terminal("vorn-colour")});
  EXPECT_THAT(piped.out, testing::Not(HasSubstr("\x1b[")));
}

// In the terse report each mark is wrapped in its own green and reset codes, so three passes give
// three separate wrapped dots.
TEST(Colour, TerseMarksAreColoured) {
  auto result = test_support::run(
      {VORN_TESTS_EXE, {"--color", "always", "-q"}, colour_terminal("vorn-colour")});
  EXPECT_THAT(result.out, HasSubstr("\x1b[32m.\x1b[m\x1b[32m.\x1b[m\x1b[32m.\x1b[m\n"));
}

}  // namespace
