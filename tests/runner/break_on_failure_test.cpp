// VORN_TEST_BREAK: a failed check raises SIGTRAP when a debugger traces the
// test's thread, and changes nothing without one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/suite_fixture.hpp"

namespace {

struct Traced {
  int status = -1;  // exit status
  int traps = 0;    // SIGTRAPs raised by the process itself
};

// Runs the fixture with args under a minimal tracer that follows every
// thread and child process, counts the SIGTRAPs they raise and lets them go
// on: as a debugger does, keeping the signal from the process, or, with
// deliver_traps, as strace does, delivering it; with processes, in process
// mode.
Traced run_traced(const std::vector<std::string>& args, bool break_on_failure,
                  bool processes = false, bool deliver_traps = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    std::vector<char*> argv{const_cast<char*>(VORN_SUITE_EXE)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::unsetenv("VORN_TEST_BREAK");
    // LeakSanitizer cannot run under a tracer.
    const char* asan = ::getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (break_on_failure) ::setenv("VORN_TEST_BREAK", "1", 1);
    if (processes) ::setenv("VORN_TEST_PROCESSES", "1", 1);
    ::execv(VORN_SUITE_EXE, argv.data());
    ::_exit(127);
  }
  Traced traced;
  bool execed = false;
  while (true) {
    int status = 0;
    const pid_t thread = ::waitpid(-1, &status, __WALL);
    if (thread < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (thread == child) {
        traced.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      continue;
    }
    int deliver = 0;
    const int signal = WSTOPSIG(status);
    if (!execed && signal == SIGTRAP) {
      execed = true;
      ::ptrace(PTRACE_SETOPTIONS, thread, nullptr,
               PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC |
                   PTRACE_O_EXITKILL);
    } else if (signal == SIGTRAP && (status >> 16) == 0) {
      siginfo_t info{};
      ::ptrace(PTRACE_GETSIGINFO, thread, nullptr, &info);
      if (info.si_code == SI_TKILL || info.si_code == SI_USER) {
        ++traced.traps;
        if (deliver_traps) deliver = SIGTRAP;
      }
    } else if (signal != SIGTRAP && signal != SIGSTOP) {
      deliver = signal;
    }
    ::ptrace(PTRACE_CONT, thread, nullptr, deliver);
  }
  return traced;
}

// In process mode the trap is the child's, for a debugger that follows it.
TEST(BreakOnFailure, AFailedCheckTrapsUnderADebuggerOnly) {
  struct Case {
    const char* test;
    bool break_on_failure;
    int traps;
    int status;
  };
  const Case cases[] = {
      {"flaky::fails", true, 1, 101},
      {"flaky::fails", false, 0, 101},
      {"fixtures::Full::works", true, 0, 0},
  };
  for (const bool processes : {false, true}) {
    for (const Case& each : cases) {
      SCOPED_TRACE(std::string(each.test) + (each.break_on_failure ? " with" : " without") +
                   (processes ? ", in a child" : ""));
      const Traced traced = run_traced({"--exact", each.test}, each.break_on_failure, processes);
      EXPECT_EQ(traced.traps, each.traps);
      EXPECT_EQ(traced.status, each.status);
    }
  }
}

// A tracer that is no debugger delivers the trap: the check fails as it
// would untraced and the run goes on, the later tests too.
TEST(BreakOnFailure, ATracerThatDeliversTheTrapLeavesTheRunGoingOn) {
  for (const bool processes : {false, true}) {
    SCOPED_TRACE(processes ? "in process mode" : "on threads");
    const Traced traced =
        run_traced({"--test-threads=1", "flaky::fails", "hooks::"}, true, processes, true);
    EXPECT_EQ(traced.traps, 1);
    EXPECT_EQ(traced.status, 101);
  }
}

// The same under strace itself, where it is installed.
TEST(BreakOnFailure, UnderStraceTheTestFailsAndTheRunGoesOn) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/strace";
  for (const char* processes : {"0", "1"}) {
    SCOPED_TRACE(processes);
    const auto result =
        test_support::run({"/usr/bin/strace",
                           {"-f", "-qq", "-e", "trace=none", "-o", "/dev/null", VORN_SUITE_EXE,
                            "--test-threads=1", "flaky::fails", "hooks::"},
                           {{"VORN_TEST_BREAK", "1"},
                            {"VORN_TEST_PROCESSES", processes},
                            {"ASAN_OPTIONS", "detect_leaks=0"}}});
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_THAT(result.out, testing::HasSubstr("test hooks::sees_the_setup ... ok\n"));
    EXPECT_THAT(result.out, testing::HasSubstr("test result: FAILED. 2 passed; 1 failed;"));
  }
}

TEST(BreakOnFailure, WithoutADebuggerTheRunGoesOn) {
  const auto result =
      test_support::run_suite({"--exact", "flaky::fails"}, {{"VORN_TEST_BREAK", "1"}});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  EXPECT_THAT(result.out, testing::HasSubstr("test result: FAILED. 0 passed; 1 failed;"));
}

}  // namespace
