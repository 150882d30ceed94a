#include "platform/child_process.hpp"

#include <dirent.h>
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
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vorn_test/runtime.hpp"

extern char** environ;

namespace vorn_test::detail {
namespace {

using Clock = std::chrono::steady_clock;

// The process groups of the running children (0: a free slot), for a
// runner that ends by a signal. A group outlives its leader's reaping only
// while members are left, and a slot is freed before the leader is reaped.
std::array<std::atomic<pid_t>, 1024> running_groups{};

void register_group(pid_t group) noexcept {
  for (auto& slot : running_groups) {
    pid_t free = 0;
    if (slot.compare_exchange_strong(free, group)) return;
  }
}

void unregister_group(pid_t group) noexcept {
  for (auto& slot : running_groups) {
    pid_t expected = group;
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

// Reads what output holds now into sink, at most budget bytes, so that a
// writer that never pauses cannot keep the caller here; false once the
// output has ended.
bool read_available(int output, const OutputSink& sink, std::size_t budget) {
  char buffer[16384];
  while (budget > 0) {
    const ssize_t count = ::read(output, buffer, std::min(sizeof buffer, budget));
    if (count > 0) {
      sink(std::string_view(buffer, static_cast<std::size_t>(count)));
      budget -= static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// Read between two looks at the child's end; and, once it has ended, at
// most what a pipe holds and then some.
constexpr std::size_t read_budget = std::size_t{1} << 20;

bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Returns once the child has ended or deadline has passed; true for the
// end. Output that arrives meanwhile goes to sink.
bool await_end(pid_t pid, int pidfd, std::optional<Clock::time_point> deadline, int output,
               const OutputSink& sink) {
  while (true) {
    std::array<pollfd, 2> ready{pollfd{pidfd, POLLIN, 0}, pollfd{output, POLLIN, 0}};
    int timeout = deadline ? milliseconds_until(*deadline) : -1;
    // Without a pidfd the end is looked for between waits.
    if (pidfd < 0) timeout = timeout < 0 ? 5 : std::min(timeout, 5);
    const int result = ::poll(ready.data(), ready.size(), timeout);
    if (result < 0 && errno != EINTR) return has_ended(pid);
    if (ready[1].revents != 0 && !read_available(output, sink, read_budget)) output = -1;
    if (ready[0].revents != 0 || (pidfd < 0 && has_ended(pid))) return true;
    if (deadline && Clock::now() >= *deadline) return false;
  }
}

// The pgrp field of /proc/PID/stat, after the command in parentheses; and
// whether the process has ended (a zombie).
struct StatLine {
  std::string command;
  pid_t group = 0;
  bool zombie = false;
};

std::optional<StatLine> read_stat(const char* pid_text) {
  const std::string path = std::string("/proc/") + pid_text + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t count = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (count <= 0) return std::nullopt;
  const std::string_view text(buffer, static_cast<std::size_t>(count));
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  StatLine line{std::string(text.substr(open + 1, close - open - 1)), 0, false};
  char state = 0;
  int parent = 0;
  int group = 0;
  const std::string rest(text.substr(close + 1));
  if (std::sscanf(rest.c_str(), " %c %d %d", &state, &parent, &group) != 3) return std::nullopt;
  line.group = group;
  line.zombie = state == 'Z' || state == 'X';
  return line;
}

// The running members of group other than its leader.
std::vector<LeftProcess> group_members(pid_t group) {
  std::vector<LeftProcess> members;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return members;
  while (const dirent* each = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(each->d_name, &end, 10);
    if (*end != 0 || pid <= 0 || pid == group) continue;
    const auto stat = read_stat(each->d_name);
    if (stat && stat->group == group && !stat->zombie) {
      members.push_back({static_cast<pid_t>(pid), stat->command});
    }
  }
  ::closedir(proc);
  std::ranges::sort(members, {}, &LeftProcess::pid);
  return members;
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

std::string SharedFile::contents(off_t at) const {
  std::string text;
  char buffer[16384];
  struct stat status{};
  // Up to the size it has now: a writer that goes on cannot keep this going.
  const off_t end = ::fstat(fd_, &status) == 0 ? status.st_size : 0;
  while (at < end) {
    const auto wanted = std::min<off_t>(static_cast<off_t>(sizeof buffer), end - at);
    const ssize_t count = ::pread(fd_, buffer, static_cast<std::size_t>(wanted), at);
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
  // A group of its own, so that the processes the test starts end with it.
  ::posix_spawnattr_setflags(
      &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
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
  register_group(pid);
  return Child(pid, open_pidfd(pid));
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    (void)wait(std::nullopt);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

ChildEnd Child::wait(std::optional<Clock::time_point> deadline, int output,
                     const OutputSink& sink) {
  ChildEnd end;
  if (!await_end(pid_, pidfd_, deadline, sink ? output : -1, sink)) {
    ::kill(pid_, SIGKILL);
    end.killed_at_deadline = true;
  }
  // The leader is not reaped yet, so its group is still its own.
  end.left_behind = group_members(pid_);
  ::kill(-pid_, SIGKILL);
  unregister_group(pid_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // What the test's processes wrote before their end; a writer outside the
  // group is not waited for.
  if (sink && output >= 0) (void)read_available(output, sink, read_budget);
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
  for (auto& slot : running_groups) {
    const pid_t group = slot.load();
    if (group > 0) ::kill(-group, signal_number);
  }
}

}  // namespace vorn_test::detail
