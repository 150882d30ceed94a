#include "run/child_run.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "platform/capture.hpp"
#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/debugger.hpp"
#include "platform/exit_status.hpp"
#include "platform/held_output.hpp"
#include "platform/process_runtime.hpp"
#include "run/failure_report.hpp"
#include "run/outcome_channel.hpp"
#include "run/run_hooks.hpp"
#include "run/test_execution.hpp"

namespace vorn_test::detail {
namespace {

const TestEntry* child_test = nullptr;
std::optional<TestResult> child_result;  // set by the test's thread

[[noreturn]] void end_child() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

void hand_over(const TestResult& result) {
  (void)write_all(child_channel_fd, encode_outcome(result));
}

// Without exceptions a failed check ends the test where it stands.
void on_failed_check(std::string_view message) noexcept {
  hand_over(failed_where_it_stood(*child_test, std::string(message)));
  end_child();
}

void* test_thread_main(void*) {
  ThreadGuard guard(child_test->name);
  const std::string short_name(child_test->name.substr(0, 15));
  pthread_setname_np(pthread_self(), short_name.c_str());
  child_result = execute_test(*child_test, false, [](TestResult ended) { child_result = ended; });
  return nullptr;
}

const TestEntry* find_test(std::span<const TestEntry* const> tests, std::string_view name) {
  for (const TestEntry* entry : tests) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

void run_on_thread(std::size_t stack_size) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  const int error = pthread_create(&thread, &attr, test_thread_main, nullptr);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    ScopedThreadName name(child_test->name);
    (void)test_thread_main(nullptr);
    return;
  }
  pthread_join(thread, nullptr);
}

// The run's hooks of stage, as the runner ran them before: their output is
// the test's only when one fails.
std::expected<void, std::string> run_hooks_again(std::span<const NamedRunHook> hooks,
                                                 RunHook::Stage stage) {
  HeldOutput held;
  auto ran = run_hooks(hooks, stage);
  if (!ran) held.release();
  return ran;
}

}  // namespace

void run_as_child(std::span<const TestEntry* const> tests, std::span<const NamedRunHook> hooks,
                  const ChildRequest& request) {
  die_with_parent(static_cast<pid_t>(request.parent));
  // The test's own children get neither the channel nor the request.
  ::fcntl(child_channel_fd, F_SETFD, FD_CLOEXEC);
  ::unsetenv(child_variable.data());
  child_test = find_test(tests, request.test);
  if (child_test == nullptr) {
    write_stderr("error: no test is named `" + request.test + "`\n");
    std::_Exit(failure_status);
  }
  // Lines reach the output as they are written, before any crash.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  install_capture_streams();
  set_backtrace_enabled(request.backtrace);
  set_break_on_failure(request.break_on_failure);
  set_failed_check_hook(on_failed_check);
  if (auto set_up = run_hooks_again(hooks, RunHook::Stage::setup); !set_up) {
    child_result = TestResult{.entry = child_test, .status = Status::failed, .message = set_up.error()};
  } else {
    run_on_thread(request.stack_size);
  }
  // A failed teardown fails the run, as the runner's own teardown reports
  // it; here its report is the test's output.
  (void)run_hooks_again(hooks, RunHook::Stage::teardown);
  if (child_result) hand_over(*child_result);
  end_child();
}

}  // namespace vorn_test::detail
