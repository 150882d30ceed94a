#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

#include "vorn_test/runtime.hpp"

extern char** environ;

namespace vorn_test::detail {
namespace {

using Clock = std::chrono::steady_clock;

// The pidfds of the running children plus one (0: a free slot), for a
// runner that ends by a signal.
std::array<std::atomic<int>, 1024> running_children{};

void register_child(int pidfd) noexcept {
  for (auto& slot : running_children) {
    int free = 0;
    if (slot.compare_exchange_strong(free, pidfd + 1)) return;
  }
}

void unregister_child(int pidfd) noexcept {
  for (auto& slot : running_children) {
    int expected = pidfd + 1;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

int open_pidfd(pid_t pid) noexcept { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The environment of a child: this process's, with variable in place of
// any earlier value of the same name.
std::vector<char*> child_environment(std::string_view variable) {
  const std::string_view name = variable.substr(0, variable.find('=') + 1);
  std::vector<char*> out;
  for (char** each = environ; each != nullptr && *each != nullptr; ++each) {
    if (!std::string_view(*each).starts_with(name)) out.push_back(*each);
  }
  out.push_back(const_cast<char*>(variable.data()));
  out.push_back(nullptr);
  return out;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Returns once the child has ended or deadline has passed; true for the end.
bool await_end(pid_t pid, int pidfd, Clock::time_point deadline) {
  while (true) {
    if (pidfd >= 0) {
      pollfd ready{pidfd, POLLIN, 0};
      const int result = ::poll(&ready, 1, milliseconds_until(deadline));
      if (result > 0) return true;
      if (result < 0 && errno != EINTR) return false;
    } else {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace

std::expected<SharedFile, int> SharedFile::create(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  // Above the descriptors a child's are moved to, so none is its own target.
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  const int error = errno;
  ::close(fd);
  if (high < 0) return std::unexpected(error);
  return SharedFile(high);
}

SharedFile::~SharedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SharedFile::contents() const {
  std::string text;
  char buffer[16384];
  for (off_t at = 0;;) {
    const ssize_t count = ::pread(fd_, buffer, sizeof buffer, at);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    at += count;
  }
  return text;
}

std::expected<Child, int> Child::spawn(const ChildStart& start) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (start.output_fd >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, start.output_fd, 1);
    ::posix_spawn_file_actions_adddup2(&actions, start.output_fd, 2);
  }
  ::posix_spawn_file_actions_adddup2(&actions, start.channel_fd, child_channel_fd);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, child_channel_fd + 1);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal_number);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  const auto args = process_args();
  char* argv[] = {const_cast<char*>(args.empty() ? "vorn_test" : args[0]), nullptr};
  std::vector<char*> environment = child_environment(start.variable);
  pid_t pid = -1;
  const int error =
      ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environment.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::unexpected(error);
  const int pidfd = open_pidfd(pid);
  if (pidfd >= 0) register_child(pidfd);
  return Child(pid, pidfd);
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    (void)wait(std::nullopt);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

ChildEnd Child::wait(std::optional<Clock::time_point> deadline) {
  ChildEnd end;
  if (deadline && !await_end(pid_, pidfd_, *deadline)) {
    ::kill(pid_, SIGKILL);
    end.killed_at_deadline = true;
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidfd_ >= 0) unregister_child(pidfd_);
  pid_ = -1;
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  // Ended on its own just before the kill.
  if (end.signal != SIGKILL) end.killed_at_deadline = false;
  return end;
}

std::string any_signal_name(int signal_number) {
  if (const char* name = ::sigabbrev_np(signal_number)) return std::string("SIG") + name;
  return "signal " + std::to_string(signal_number);
}

void die_with_parent(pid_t parent) noexcept {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(101);
}

void signal_children(int signal_number) noexcept {
  for (auto& slot : running_children) {
    const int pidfd = slot.load() - 1;
    if (pidfd >= 0) ::syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0);
  }
}

}  // namespace vorn_test::detail
