#include "platform/process_runtime.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture.hpp"
#include "platform/console.hpp"
#include "platform/exit_status.hpp"
#include "platform/process_end.hpp"
#include "platform/runtime_anchor.hpp"
#include "platform/termination.hpp"
#include "platform/thread_stack.hpp"
#include "vorn_test/runtime.hpp"

namespace vorn_test {
namespace detail {
namespace {

// How far below the end of its stack a frame may put the stack pointer.
constexpr std::uintptr_t largest_frame = 16 * 1024 * 1024;

// The stack pointers of a thread that has overflowed its stack: from
// low - largest_frame up to high.
struct StackGuard {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

thread_local StackGuard thread_stack_guard;
thread_local std::string_view thread_name = "<unnamed>";
thread_local bool this_thread_dying = false;
TerminateReason terminate_reason = nullptr;
std::atomic<bool> backtraces{false};
std::atomic<bool> dying{false};
std::atomic<int> runs_in_progress{0};
std::atomic<const std::string_view*> run_phase{nullptr};
std::vector<const char*> recorded_args;

std::size_t page_size() noexcept { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

StackGuard guard_below(std::uintptr_t low, std::size_t margin) noexcept {
  return {low > largest_frame ? low - largest_frame : 0, low + margin};
}

// A test thread's stack ends at its guard area.
StackGuard find_stack_guard() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return {};
  void* address = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  pthread_attr_getstack(&attr, &address, &size);
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  return guard_below(reinterpret_cast<std::uintptr_t>(address), std::max(guard, page_size()));
}

// The main thread's stack grows on demand down to its size limit; found
// from the limit, without reading /proc/self/maps at start.
StackGuard find_main_stack_guard() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  volatile char marker = 0;
  const std::size_t page = page_size();
  const auto top = (reinterpret_cast<std::uintptr_t>(&marker) + page) & ~(page - 1);
  if (top < limit.rlim_cur + 256 * page) return {};
  return guard_below(top - limit.rlim_cur, 4 * page);
}

std::uintptr_t stack_pointer(const void* context) noexcept {
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->sp);
#else
  (void)machine;
  return 0;
#endif
}

void write_raw(int fd, std::string_view text) noexcept { (void)write_all(fd, text); }

void write_hex(int fd, std::uintptr_t value) noexcept {
  char text[2 + 2 * sizeof value];
  std::size_t at = sizeof text;
  do {
    text[--at] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  text[--at] = 'x';
  text[--at] = '0';
  write_raw(fd, {text + at, sizeof text - at});
}

// "thread 'name'", with the system's name of a thread the runner did not
// start (such a thread inherits the name of the thread that started it).
void write_thread(int fd) noexcept {
  write_raw(fd, "thread '");
  write_raw(fd, thread_name);
  write_raw(fd, "'");
  char system_name[16] = {};
  if (thread_name == "<unnamed>" && pthread_getname_np(pthread_self(), system_name, 16) == 0) {
    write_raw(fd, " (system name '");
    write_raw(fd, system_name);
    write_raw(fd, "')");
  }
}

// Holds standard output for the dying thread, so nothing is written after.
void lock_output_for_death() noexcept {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!output_lock().try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::yield();
  }
}

// The start of every way the process ends early: the first ending thread
// takes standard output, bounds the time left, writes what the running
// tests have captured and runs the hooks; any other waits for the end.
void begin_death(int signal_number, int bound_signal) noexcept {
  if (this_thread_dying) return;
  if (dying.exchange(true)) {
    while (true) ::pause();
  }
  this_thread_dying = true;
  bound_process_end(bound_signal);
  lock_output_for_death();
  run_process_end_hooks({thread_name, signal_number});
}

void begin_death() noexcept { begin_death(0, SIGABRT); }

void report_overflow() noexcept {
  write_raw(2, "\n");
  write_thread(2);
  write_raw(2, " has overflowed its stack\nfatal runtime error: stack overflow\n");
}

void report_fault(int signal_number, std::uintptr_t address) noexcept {
  write_thread(2);
  write_raw(2, signal_number == SIGBUS ? " got SIGBUS (bus error) at address "
                                       : " got SIGSEGV (invalid memory access) at address ");
  write_hex(2, address);
  write_raw(2, ", ending the process\n");
}

void on_fault(int signal_number, siginfo_t* info, void* context) {
  const bool from_kernel = info->si_code > 0;
  const std::uintptr_t sp = stack_pointer(context);
  const StackGuard guard = thread_stack_guard;
  begin_death(0, signal_number);
  if (from_kernel && guard.high != 0 && sp >= guard.low && sp < guard.high) {
    report_overflow();
    die_by(SIGABRT);
  }
  // A signal sent by raise or kill ends the process as it would have.
  if (from_kernel) report_fault(signal_number, reinterpret_cast<std::uintptr_t>(info->si_addr));
  die_by(signal_number);
}

void on_abort(int) {
  begin_death();
  die_by(SIGABRT);
}

bool has_default_action(int signal_number) noexcept {
  struct sigaction current{};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
         (current.sa_flags & SA_SIGINFO) == 0;
}

void install_handler(int signal_number, void (*handler)(int, siginfo_t*, void*)) noexcept {
  struct sigaction action{};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

[[noreturn]] void on_terminate() noexcept {
  begin_death();
  write_thread(2);
  write_raw(2, " ended the process");
  if (terminate_reason != nullptr) write_raw(2, terminate_reason());
  write_raw(2, "\nfatal runtime error: terminate called, aborting\n");
  die_by(SIGABRT);
}

// exit or quick_exit while the run is in progress: the run did not finish,
// so it failed. During a termination request the process ends by its signal.
void on_exit_during_run(std::string_view function) noexcept {
  if (this_thread_dying) return;
  if (termination_requested()) await_termination_end();
  if (runs_in_progress.load() == 0) return;
  const std::string_view* phase = run_phase.load();
  end_run_early(function, phase != nullptr ? *phase : "while tests were running");
}

void on_exit() { on_exit_during_run("exit"); }
void on_quick_exit() { on_exit_during_run("quick_exit"); }

}  // namespace

void end_run_early(std::string_view function, std::string_view phase) noexcept {
  begin_death();
  write_raw(2, "\n");
  write_thread(2);
  write_raw(2, " ended the process: ");
  write_raw(2, function);
  write_raw(2, " was called ");
  write_raw(2, phase);
  write_raw(2, "\n");
  std::_Exit(101);
}

namespace {

void open_missing_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

}  // namespace

RunInProgress::RunInProgress(std::string_view phase) noexcept
    : phase_(phase), outer_(run_phase.exchange(&phase_)) {
  static const bool registered = [] {
    // Registered late, so that they run before the exit handlers and static
    // destructors of everything that started earlier.
    std::atexit(on_exit);
    std::at_quick_exit(on_quick_exit);
    return true;
  }();
  (void)registered;
  ++runs_in_progress;
}

RunInProgress::~RunInProgress() {
  --runs_in_progress;
  run_phase = outer_;
}

ThreadGuard::ThreadGuard(std::string_view name, const ThreadStack* stack) noexcept : name_(name) {
  if (stack != nullptr) {
    // The thread ends with the object, so its alternate stack is left set.
    stack_t alternate{};
    alternate.ss_sp = stack->alternate();
    alternate.ss_size = alternate_stack_size;
    ::sigaltstack(&alternate, nullptr);
    thread_stack_guard =
        guard_below(reinterpret_cast<std::uintptr_t>(stack->low()), stack->guard_size());
    return;
  }
  void* stack_memory = ::mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack_memory != MAP_FAILED) {
    stack_t alternate{};
    alternate.ss_sp = stack_memory;
    alternate.ss_size = alternate_stack_size;
    if (::sigaltstack(&alternate, nullptr) == 0) {
      alternate_stack_ = stack_memory;
    } else {
      ::munmap(stack_memory, alternate_stack_size);
    }
  }
  thread_stack_guard = find_stack_guard();
}

ThreadGuard::~ThreadGuard() {
  thread_stack_guard = {};
  if (alternate_stack_ == nullptr) return;
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  ::sigaltstack(&disable, nullptr);
  ::munmap(alternate_stack_, alternate_stack_size);
}

ScopedThreadName::ScopedThreadName(std::string_view name) noexcept : previous_(thread_name) {
  thread_name = name;
}

ScopedThreadName::~ScopedThreadName() { thread_name = previous_; }

std::string_view current_thread_name() noexcept { return thread_name; }

void end_by_termination_request(int signal_number) noexcept {
  const ScopedThreadName name("main");
  begin_death(signal_number, signal_number);
  write_raw(2, "\nthe run got ");
  write_raw(2, signal_name(signal_number));
  write_raw(2, ": the reports are completed with the running tests as interrupted\n");
  die_by(signal_number);
}

void set_terminate_reason(TerminateReason reason) noexcept { terminate_reason = reason; }

void set_backtrace_enabled(bool enabled) noexcept { backtraces = enabled; }
bool backtrace_enabled() noexcept { return backtraces; }

void abort_with_report(std::string_view report) noexcept {
  begin_death();
  write_thread(2);
  write_raw(2, " ");
  write_raw(2, report);
  write_raw(2, "\n");
  die_by(SIGABRT);
}

void exit_failure() { exit_with_status(failure_status); }

void exit_with_status(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

void fail_process(std::string_view message) {
  std::string report = "thread '" + std::string(thread_name) + "' failed:\n";
  report += message;
  report += '\n';
  write_stderr(report);
  exit_failure();
}

}  // namespace detail

void start(int argc, char** argv) {
  using namespace detail;
  recorded_args.assign(argv, argv + argc);
  open_missing_standard_descriptors();
  ::signal(SIGPIPE, SIG_IGN);
  thread_name = "main";
  static char main_alternate_stack[alternate_stack_size];
  stack_t alternate{};
  alternate.ss_sp = main_alternate_stack;
  alternate.ss_size = sizeof main_alternate_stack;
  ::sigaltstack(&alternate, nullptr);
  thread_stack_guard = find_main_stack_guard();
  for (int signal_number : {SIGSEGV, SIGBUS}) {
    if (has_default_action(signal_number)) install_handler(signal_number, on_fault);
  }
  if (has_default_action(SIGABRT)) ::signal(SIGABRT, on_abort);
  std::set_terminate(on_terminate);
  prepare_process_end();
  install_termination_handlers();
}

std::span<const char* const> process_args() noexcept { return detail::recorded_args; }

namespace {
std::atomic<bool> in_forked_child{false};
}  // namespace

void leave_run_in_forked_child() noexcept {
  in_forked_child = true;
  detail::runs_in_progress.store(0);
  detail::set_current_capture(nullptr);
}

}  // namespace vorn_test

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer's check at exit cannot stop the threads a forked child
// copied but does not have, and would change the child's status: it is off
// in a child that left the run.
extern "C" [[gnu::weak, gnu::visibility("default")]] int __lsan_is_turned_off() {
  return vorn_test::in_forked_child.load() ? 1 : 0;
}
#endif

VORN_TEST_RUNTIME_ANCHOR(process_runtime);
