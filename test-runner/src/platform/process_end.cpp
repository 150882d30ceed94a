#include "platform/process_end.hpp"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/console.hpp"
#include "platform/service_thread.hpp"

namespace vorn_test::detail {
namespace {

constexpr int bound_seconds = 5;

std::array<std::atomic<ProcessEndHook>, 8> process_end_hooks{};
std::atomic<ProcessEndHook> death_hook{nullptr};

// The watchdog waits on the semaphore; the first bound_process_end posts it.
sem_t watchdog_start;
std::atomic<pid_t> watchdog_process{0};
std::atomic<int> bound_signal{0};

void sleep_until(const timespec& deadline) noexcept {
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void* watchdog_main(void*) {
  while (::sem_wait(&watchdog_start) != 0) {
  }
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += bound_seconds;
  sleep_until(deadline);
  (void)write_all(2, "\nfatal runtime error: the reports were not completed within 5 seconds\n");
  die_by(bound_signal.load());
}

}  // namespace

void add_process_end_hook(ProcessEndHook hook) noexcept {
  for (auto& slot : process_end_hooks) {
    ProcessEndHook empty = nullptr;
    if (slot.compare_exchange_strong(empty, hook)) return;
  }
}

void set_death_hook(ProcessEndHook hook) noexcept { death_hook = hook; }

void run_process_end_hooks(const ProcessEnd& end) noexcept {
  for (auto& slot : process_end_hooks) {
    if (ProcessEndHook hook = slot.load()) hook(end);
  }
  if (ProcessEndHook hook = death_hook.load()) hook(end);
}

void start_process_end_watchdog() noexcept {
  if (watchdog_process.load() != 0) return;
  if (::sem_init(&watchdog_start, 0, 0) != 0) return;
  if (start_service_thread(watchdog_main, "vorn-watchdog", 64 * 1024)) {
    watchdog_process = ::getpid();
  }
}

void bound_process_end(int signal_number) noexcept {
  int none = 0;
  if (!bound_signal.compare_exchange_strong(none, signal_number)) return;
  if (watchdog_process.load() == ::getpid()) {
    ::sem_post(&watchdog_start);
  } else {
    // No watchdog in this process (a fork, or no start()): the alarm is
    // the best left.
    ::alarm(bound_seconds);
  }
}

void die_by(int signal_number) noexcept {
  ::signal(signal_number, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  ::raise(signal_number);
  std::_Exit(128 + signal_number);
}

std::string_view signal_name(int signal_number) noexcept {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGABRT: return "SIGABRT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    default: return "a signal";
  }
}

}  // namespace vorn_test::detail
