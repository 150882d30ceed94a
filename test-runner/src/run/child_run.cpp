#include "run/child_run.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/capture.hpp"
#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/exit_status.hpp"
#include "platform/process_runtime.hpp"
#include "run/failure_report.hpp"
#include "run/outcome_channel.hpp"
#include "run/test_execution.hpp"

namespace vorn_test::detail {
namespace {

const TestEntry* child_test = nullptr;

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
  hand_over(execute_test(*child_test, false, [](TestResult ended) { hand_over(ended); }));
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

}  // namespace

void run_as_child(std::span<const TestEntry* const> tests, const ChildRequest& request) {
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
  set_failed_check_hook(on_failed_check);
  run_on_thread(request.stack_size);
  end_child();
}

}  // namespace vorn_test::detail
