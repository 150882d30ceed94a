#include "platform/debugger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vorn_test::detail {
namespace {

std::atomic<bool> break_on_failure{false};

// The TracerPid line of the thread's status: 0 without a tracer.
bool traced() noexcept {
  int fd = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t size = 0;
  for (ssize_t got;
       size < static_cast<ssize_t>(sizeof buffer) - 1 &&
       (got = ::read(fd, buffer + size, sizeof buffer - 1 - static_cast<std::size_t>(size))) > 0;) {
    size += got;
  }
  ::close(fd);
  buffer[size < 0 ? 0 : size] = '\0';
  const char* line = std::strstr(buffer, "\nTracerPid:");
  if (line == nullptr) return false;
  line += sizeof("\nTracerPid:") - 1;
  while (*line == ' ' || *line == '\t') ++line;
  return *line != '0' && *line >= '1' && *line <= '9';
}

void ignore_trap(int) {}

}  // namespace

void set_break_on_failure(bool enabled) noexcept { break_on_failure = enabled; }

void break_if_traced() noexcept {
  if (!break_on_failure || !traced()) return;
  // A debugger stops at the signal and, by default, keeps it from the
  // process; a tracer that delivers it (strace) meets a handler that does
  // nothing, so the check fails and the run goes on. A handler of the
  // test's own is left as it is.
  static std::mutex trap_lock;
  const std::lock_guard guard(trap_lock);
  struct sigaction previous{};
  struct sigaction quiet{};
  quiet.sa_handler = ignore_trap;
  sigemptyset(&quiet.sa_mask);
  const bool replaced = ::sigaction(SIGTRAP, nullptr, &previous) == 0 &&
                        previous.sa_handler == SIG_DFL && (previous.sa_flags & SA_SIGINFO) == 0 &&
                        ::sigaction(SIGTRAP, &quiet, nullptr) == 0;
  std::raise(SIGTRAP);
  if (replaced) ::sigaction(SIGTRAP, &previous, nullptr);
}

}  // namespace vorn_test::detail
