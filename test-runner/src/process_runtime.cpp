/*
 * Prepares the process for a test run and reports the ways a thread can end it. start() records
 * the arguments, fills closed standard descriptors, gives the main thread an alternate signal
 * stack and an overflow address range, and installs fault, abort and terminate handlers where the
 * defaults stand. ThreadGuard gives other threads their own alternate stack and range. The
 * overflow, abort and terminate paths first write the dying thread's captured output and run the
 * death hook, once per process through a shared flag.
 */
#include "process_runtime.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

#include "capture.hpp"
#include "console.hpp"
#include "exit_status.hpp"
#include "vorn_test/runtime.hpp"

namespace vorn_test {
namespace detail {
namespace {

constexpr std::size_t alternate_stack_size = 64 * 1024;

struct StackGuard {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

// Read by the fault handler; a zero high end means no known range, so every fault on that thread
// takes the default action.
thread_local StackGuard thread_stack_guard;
thread_local std::string_view thread_name = "<unnamed>";
std::atomic<bool> backtraces{false};
// Set by the first thread to begin dying, so captured output and the death hook run once even when
// several threads fail together.
std::atomic<bool> dying{false};
std::atomic<DeathHook> death_hook{nullptr};
std::vector<const char*> recorded_args;

std::size_t page_size() noexcept { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The address range around the lowest end of a test thread's stack where
// an overflow faults.
StackGuard find_stack_guard() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return {};
  void* address = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  pthread_attr_getstack(&attr, &address, &size);
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  // The range spans at least one page on each side of the stack's lowest address, with the low end
  // clamped at zero, so a fault just below or above it counts as overflow.
  const std::size_t margin = std::max(guard, page_size());
  const auto low = reinterpret_cast<std::uintptr_t>(address);
  return {low > margin ? low - margin : 0, low + margin};
}

// The main thread's stack grows on demand down to its size limit, below
// which the kernel keeps a gap; found from the limit, without reading
// /proc/self/maps at start.
StackGuard find_main_stack_guard() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  volatile char marker = 0;
  const std::size_t page = page_size();
  // Rounds the marker's address up to a page boundary as the stack's top; with 4096-byte pages,
  // 0x7ffc1234 becomes 0x7ffc2000.
  const auto top = (reinterpret_cast<std::uintptr_t>(&marker) + page) & ~(page - 1);
  // Gives up when subtracting the limit and the 256-page gap would go below zero.
  if (top < limit.rlim_cur + 256 * page) return {};
  const std::uintptr_t low = top - limit.rlim_cur;
  // From 256 pages below the lowest point the stack may grow to, up to 4 pages above it.
  return {low - 256 * page, low + 4 * page};
}

void write_raw(int fd, std::string_view text) noexcept { (void)write_all(fd, text); }

// Writes the calling thread's captured output to standard output, once.
void dump_capture_for_death() noexcept {
  if (dying.exchange(true)) return;
  if (const auto& buffer = current_capture()) write_raw(1, buffer->unsafe_view());
  if (DeathHook hook = death_hook.load()) hook(thread_name);
}

void report_overflow() noexcept {
  dump_capture_for_death();
  write_raw(2, "\nthread '");
  write_raw(2, thread_name);
  write_raw(2, "' has overflowed its stack\nfatal runtime error: stack overflow\n");
}

void on_fault(int signal_number, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const StackGuard guard = thread_stack_guard;
  // Restoring SIGABRT's default first makes the abort end the process at once instead of entering
  // on_abort.
  if (guard.high != 0 && address >= guard.low && address < guard.high) {
    report_overflow();
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
  }
  // Any other fault: the default action, when the instruction runs again.
  ::signal(signal_number, SIG_DFL);
}

// Resets the default and raises again, so after the dump the process still ends by SIGABRT.
void on_abort(int) {
  dump_capture_for_death();
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

// Only a default disposition is replaced, so a handler the program installed earlier is kept.
bool has_default_action(int signal_number) noexcept {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
         (current.sa_flags & SA_SIGINFO) == 0;
}

void install_handler(int signal_number, void (*handler)(int, siginfo_t*, void*)) noexcept {
  struct sigaction action {};
  action.sa_sigaction = handler;
  // SA_ONSTACK runs the handler on the alternate stack, which an overflow needs because the
  // thread's own stack is used up.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// Rethrows the active exception to read what(); with no active exception it returns an empty
// string.
std::string describe_current_exception() {
  try {
    if (auto current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return std::string(": ") + error.what();
  } catch (...) {
    return ": an exception of unknown type";
  }
  return {};
}

// Holds standard output for the dying thread, so nothing is written after.
void lock_output_for_death() noexcept {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Tries for at most one second, then goes on without the lock, so a lock that is never released
  // cannot stall the death path.
  while (!output_lock().try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::yield();
  }
}

[[noreturn]] void on_terminate() noexcept {
  // Output is locked before the dump, so other threads' writes do not mix into the report.
  lock_output_for_death();
  dump_capture_for_death();
  std::string report = "thread '" + std::string(thread_name) + "' ended the process";
  report += describe_current_exception();
  report += "\nfatal runtime error: terminate called, aborting\n";
  write_raw(2, report);
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void open_missing_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only a descriptor that fails with EBADF is filled; with it open on /dev/null, a later open
    // cannot take one of 0 to 2.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);
    // When open returns fd itself, the lowest free number, it is already in place and stays open;
    // if open fails, the descriptor stays closed.
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

}  // namespace

ThreadGuard::ThreadGuard(std::string_view name) noexcept : name_(name) {
  // If mapping or sigaltstack fails, the thread runs without an alternate stack and
  // alternate_stack_ stays null, so the destructor skips the teardown.
  void* stack = ::mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack != MAP_FAILED) {
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = alternate_stack_size;
    if (::sigaltstack(&alternate, nullptr) == 0) {
      alternate_stack_ = stack;
    } else {
      ::munmap(stack, alternate_stack_size);
    }
  }
  // Found on the thread itself, since find_stack_guard reads the calling thread's attributes.
  thread_stack_guard = find_stack_guard();
}

ThreadGuard::~ThreadGuard() {
  // Cleared first, so a fault after the guard ends is no longer taken as overflow.
  thread_stack_guard = {};
  if (alternate_stack_ == nullptr) return;
  stack_t disable{};
  // The alternate stack is disabled before its memory is unmapped, so no signal runs on freed
  // memory.
  disable.ss_flags = SS_DISABLE;
  ::sigaltstack(&disable, nullptr);
  ::munmap(alternate_stack_, alternate_stack_size);
}

// Saves the previous name, so nested scopes restore it in turn.
ScopedThreadName::ScopedThreadName(std::string_view name) noexcept : previous_(thread_name) {
  thread_name = name;
}

ScopedThreadName::~ScopedThreadName() { thread_name = previous_; }

void set_death_hook(DeathHook hook) noexcept { death_hook = hook; }

void set_backtrace_enabled(bool enabled) noexcept { backtraces = enabled; }
bool backtrace_enabled() noexcept { return backtraces; }

// Flushes stdio, then _Exit skips atexit handlers and static destructors.
void exit_failure() {
  std::fflush(nullptr);
  std::_Exit(failure_status);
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
  // Keeps argv's pointers, not copies of the strings, for process_args.
  recorded_args.assign(argv, argv + argc);
  open_missing_standard_descriptors();
  ::signal(SIGPIPE, SIG_IGN);
  thread_name = "main";
  // Static storage, never freed, so the main thread's alternate stack lasts as long as the
  // process.
  static char main_alternate_stack[alternate_stack_size];
  stack_t alternate{};
  alternate.ss_sp = main_alternate_stack;
  alternate.ss_size = sizeof main_alternate_stack;
  ::sigaltstack(&alternate, nullptr);
  thread_stack_guard = find_main_stack_guard();
  for (int signal_number : {SIGSEGV, SIGBUS}) {
    if (has_default_action(signal_number)) install_handler(signal_number, on_fault);
  }
  // A plain handler here, since on_abort needs no fault address.
  if (has_default_action(SIGABRT)) ::signal(SIGABRT, on_abort);
  std::set_terminate(on_terminate);
}

std::span<const char* const> process_args() noexcept { return detail::recorded_args; }

}  // namespace vorn_test
