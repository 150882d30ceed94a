#include "platform/process_end.hpp"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/console.hpp"
#include "platform/service_thread.hpp"

namespace vorn_test::detail {
namespace {

constexpr int bound_seconds = 5;

std::array<std::atomic<ProcessEndHook>, 8> process_end_hooks{};
std::atomic<ProcessEndHook> death_hook{nullptr};

std::atomic<int> bound_signal{0};

// The watchdog: a bare kernel thread of this process, cloned when the bound
// starts, so that no thread waits for an end that most runs never have. It
// has no C library state of its own and only makes system calls: all
// signals blocked, the bound's sleep, the report, then the signal's default
// action, taken by itself.
alignas(64) char watchdog_stack[16 * 1024];

// The kernel's sigaction record (x86-64 and AArch64 layout).
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

constexpr char bound_report[] =
    "\nfatal runtime error: the reports were not completed within 5 seconds\n";

__attribute__((no_sanitize("address", "thread", "undefined"))) int watchdog_main(void* argument) {
  const auto signal_number = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
  std::uint64_t mask = ~std::uint64_t{0};
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, nullptr, sizeof mask);
  timespec left{.tv_sec = bound_seconds, .tv_nsec = 0};
  while (::syscall(SYS_nanosleep, &left, &left) != 0) {
  }
  ::syscall(SYS_write, 2, bound_report, sizeof bound_report - 1);
  const KernelSigaction default_action{
      .handler = SIG_DFL, .flags = 0, .restorer = nullptr, .mask = 0};
  ::syscall(SYS_rt_sigaction, signal_number, &default_action, nullptr, sizeof mask);
  mask &= ~(std::uint64_t{1} << (signal_number - 1));
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, nullptr, sizeof mask);
  ::syscall(SYS_tgkill, ::syscall(SYS_getpid), ::syscall(SYS_gettid), signal_number);
  ::syscall(SYS_exit_group, 128 + signal_number);
  return 0;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's runtime cannot live with a thread it did not make: there
// the watchdog is a thread made at start, waiting until a bound starts.
sem_t watchdog_start;
std::atomic<bool> watchdog_ready{false};

void* tsan_watchdog_main(void*) {
  while (::sem_wait(&watchdog_start) != 0) {
  }
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += bound_seconds;
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  (void)write_all(2, bound_report);
  die_by(bound_signal.load());
}
#endif

bool start_watchdog(int signal_number) noexcept {
#if defined(__SANITIZE_THREAD__)
  (void)signal_number;
  if (!watchdog_ready.load()) return false;
  ::sem_post(&watchdog_start);
  return true;
#endif
  constexpr int flags =
      CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
  void* argument = reinterpret_cast<void*>(static_cast<std::intptr_t>(signal_number));
  return ::clone(watchdog_main, watchdog_stack + sizeof watchdog_stack, flags, argument) != -1;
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

void prepare_process_end() noexcept {
#if defined(__SANITIZE_THREAD__)
  if (watchdog_ready.load() || ::sem_init(&watchdog_start, 0, 0) != 0) return;
  if (start_service_thread(tsan_watchdog_main, "vorn-watchdog", 64 * 1024)) watchdog_ready = true;
#endif
}

void bound_process_end(int signal_number) noexcept {
  int none = 0;
  if (!bound_signal.compare_exchange_strong(none, signal_number)) return;
  // Without a thread, the alarm is the best left.
  if (!start_watchdog(signal_number)) ::alarm(bound_seconds);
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
