// Faults that reach the process: overflows, aborts, broken standard output
// and closed descriptors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "support/subprocess.hpp"

namespace {

using test_support::Invocation;
using test_support::Stdout;
using testing::HasSubstr;

// Runs the fixture executable with FIXTURE_TABLE naming the table it should run; extra arguments
// are passed through.
Invocation fixture(const std::string& table, std::vector<std::string> args = {}) {
  return {VORN_FIXTURE_EXE, std::move(args), {{"FIXTURE_TABLE", table}}};
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// True when compiled with AddressSanitizer or ThreadSanitizer, which handle the overflow
// themselves.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(Faults, StackOverflowAbortsNamingTheTest) {
  if (sanitized) GTEST_SKIP() << "the sanitizer reports overflows itself";
  // The process must end with SIGABRT after writing a message that names the overflowing test's
  // thread.
  auto result = test_support::run(fixture("overflow"));
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_THAT(result.err,
              HasSubstr("thread 'overflow::deep_recursion' has overflowed its stack\n"));
}

TEST(Faults, TerminateWritesCapturedOutputFirst) {
  // With one thread, the test's captured output must reach stdout after its name before the
  // process is aborted, and stderr must name the test.
  auto result = test_support::run(fixture("terminate", {"--test-threads", "1"}));
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_THAT(result.out, HasSubstr("test terminate::prints_first ... about to terminate\n"));
  EXPECT_THAT(result.err, HasSubstr("thread 'terminate::prints_first' ended the process"));
}

TEST(Faults, AbortWritesCapturedOutputFirst) {
  auto result = test_support::run(fixture("abort"));
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_THAT(result.out, HasSubstr("about to abort\n"));
}

TEST(Faults, ClosedPipeIsAnIoError) {
  // With stdout a pipe whose reader is gone, the write error is reported as BrokenPipe (code 32)
  // with exit 101. Signal 0 shows SIGPIPE did not end the process.
  Invocation invocation{VORN_TESTS_EXE};
  invocation.stdout_mode = Stdout::closed_pipe;
  auto result = test_support::run(invocation);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err,
            "error: io error when listing tests: Os { code: 32, kind: BrokenPipe, message: "
            "\"Broken pipe\" }\n");
}

TEST(Faults, FullDiskIsAnIoErrorForRunAndList) {
  // Writing to a full device fails with StorageFull (code 28) whether the run, --list or --help is
  // writing. Each exits 101 with the same message.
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

TEST(Faults, ClosedDescriptorsBecomeDevNull) {
  // A closed stdout still gives status 0 and an empty stderr. With all three standard descriptors
  // closed, only the status is checked.
  Invocation closed_stdout{VORN_TESTS_EXE};
  closed_stdout.stdout_mode = Stdout::closed_descriptor;
  auto result = test_support::run(closed_stdout);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  Invocation all_closed{VORN_TESTS_EXE};
  all_closed.close_all_standard = true;
  EXPECT_EQ(test_support::run(all_closed).status, 0);
}

}  // namespace
