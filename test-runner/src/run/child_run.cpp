#include "run/child_run.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The channel as the runner handed it over: the file, for telling it from
// one that test code opened in its place, and its header, mapped, so that
// the state is set also where test code closed the descriptor.
struct Channel {
  dev_t device = 0;
  ino_t inode = 0;
  char* header = nullptr;
};
Channel channel;

[[noreturn]] void end_child(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

bool channel_intact() noexcept {
  struct stat now{};
  return ::fstat(child_channel_fd, &now) == 0 && now.st_dev == channel.device &&
         now.st_ino == channel.inode;
}

void set_state(ChannelState state) noexcept {
  channel.header[channel_state_offset] = static_cast<char>(state);
}

// The record replaces anything that test code wrote after the header; a
// descriptor that test code closed or reused gets nothing.
[[noreturn]] void hand_over_and_end(const TestResult& result) {
  if (!channel_intact()) {
    set_state(ChannelState::closed_by_test);
    end_child(failure_status);
  }
  const std::string record = encode_outcome(result);
  std::size_t written = 0;
  while (written < record.size()) {
    const ssize_t count =
        ::pwrite(child_channel_fd, record.data() + written, record.size() - written,
                 static_cast<off_t>(channel_header_size + written));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) end_child(failure_status);
    written += static_cast<std::size_t>(count);
  }
  if (::ftruncate(child_channel_fd, static_cast<off_t>(channel_header_size + record.size())) != 0) {
    end_child(failure_status);
  }
  set_state(ChannelState::handed_over);
  end_child(child_exit_status(result.status));
}

// Whether descriptor 3 is the channel a runner made for request; if so,
// takes hold of it.
bool take_channel(const ChildRequest& request) {
  struct stat status{};
  if (::fstat(child_channel_fd, &status) != 0) return false;
  char header[channel_header_size];
  if (::pread(child_channel_fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return false;
  }
  const auto state = channel_state({header, sizeof header}, request.token);
  if (state != ChannelState::waiting) return false;
  void* mapped =
      ::mmap(nullptr, channel_header_size, PROT_READ | PROT_WRITE, MAP_SHARED, child_channel_fd, 0);
  if (mapped == MAP_FAILED) return false;
  channel = {status.st_dev, status.st_ino, static_cast<char*>(mapped)};
  return true;
}

[[noreturn]] void refuse_request(const std::string& reason) {
  write_stderr("error: " + reason + "\n");
  std::_Exit(failure_status);
}

// The signals the runner handles for itself take their default action in
// the test's process, as in a process of the test's own.
void restore_default_signals() noexcept {
  for (int signal_number : {SIGTERM, SIGINT, SIGPIPE}) ::signal(signal_number, SIG_DFL);
}

// Without exceptions a failed check ends the test where it stands.
void on_failed_check(std::string_view message) noexcept {
  hand_over_and_end(failed_where_it_stood(*child_test, std::string(message)));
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
                  const std::expected<ChildRequest, std::string>& requested) {
  if (!requested) refuse_request(requested.error());
  const ChildRequest& request = *requested;
  if (!take_channel(request)) {
    refuse_request(std::string(child_variable) +
                   " is set, but descriptor 3 is not the channel of the test runner that "
                   "set it: no test runs; unset " +
                   std::string(child_variable) + " to run the tests");
  }
  die_with_parent(static_cast<pid_t>(request.parent));
  restore_default_signals();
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
  if (child_result) hand_over_and_end(*child_result);
  end_child(failure_status);
}

}  // namespace vorn_test::detail
