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
// thread, counts the SIGTRAPs the process raises and lets it go on.
Traced run_traced(const std::vector<std::string>& args, bool break_on_failure) {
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
      ::ptrace(PTRACE_SETOPTIONS, thread, nullptr, PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    } else if (signal == SIGTRAP && (status >> 16) == 0) {
      siginfo_t info{};
      ::ptrace(PTRACE_GETSIGINFO, thread, nullptr, &info);
      if (info.si_code == SI_TKILL || info.si_code == SI_USER) ++traced.traps;
    } else if (signal != SIGTRAP && signal != SIGSTOP) {
      deliver = signal;
    }
    ::ptrace(PTRACE_CONT, thread, nullptr, deliver);
  }
  return traced;
}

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
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.test) + (each.break_on_failure ? " with" : " without"));
    const Traced traced = run_traced({"--exact", each.test}, each.break_on_failure);
    EXPECT_EQ(traced.traps, each.traps);
    EXPECT_EQ(traced.status, each.status);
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
