// Children of the runner's own executable: spawned with a private channel,
// waited for with a deadline, killed with the runner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorn_test::detail {

// The descriptor on which a child finds its channel.
inline constexpr int child_channel_fd = 3;

// An anonymous file that only this process and its children can reach.
class SharedFile {
 public:
  [[nodiscard]] static std::expected<SharedFile, int> create(const char* name);
  SharedFile(SharedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SharedFile& operator=(SharedFile&&) = delete;
  ~SharedFile();
  [[nodiscard]] int fd() const noexcept { return fd_; }
  // Everything written to the file, from its start.
  [[nodiscard]] std::string contents() const;

 private:
  explicit SharedFile(int fd) noexcept : fd_(fd) {}
  int fd_;
};

struct ChildStart {
  std::string_view variable;  // "NAME=VALUE", added to the environment
  int channel_fd;             // becomes child_channel_fd
  int output_fd = -1;         // becomes descriptors 1 and 2; -1: the runner's
};

// How a child ended.
struct ChildEnd {
  int exit_status = -1;  // or -1
  int signal = 0;        // the signal that ended it, or 0
  bool killed_at_deadline = false;
};

class Child {
 public:
  // /proc/self/exe with only descriptors 0 to 2 and the channel; its signals
  // at their defaults and unblocked.
  [[nodiscard]] static std::expected<Child, int> spawn(const ChildStart& start);
  Child(Child&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)) {}
  Child& operator=(Child&&) = delete;
  ~Child();

  // Waits for the end; past deadline the child is killed first.
  [[nodiscard]] ChildEnd wait(std::optional<std::chrono::steady_clock::time_point> deadline);
  [[nodiscard]] pid_t pid() const noexcept { return pid_; }

 private:
  Child(pid_t pid, int pidfd) noexcept : pid_(pid), pidfd_(pidfd) {}
  pid_t pid_;
  int pidfd_;
};

// "SIGSEGV" for SIGSEGV; "signal N" where the system has no name.
[[nodiscard]] std::string any_signal_name(int signal_number);

// In a child: dies with its parent, and ends at once when the parent that
// spawned it has ended already.
void die_with_parent(pid_t parent) noexcept;

// Ends every child that is running now with signal_number (a dying runner).
void signal_children(int signal_number) noexcept;

}  // namespace vorn_test::detail
