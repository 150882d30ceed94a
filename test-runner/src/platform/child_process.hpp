// Children of the runner's own executable: spawned with a private channel,
// waited for with a deadline, killed with the runner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  // What the file holds from offset at to its end as it is now.
  [[nodiscard]] std::string contents(off_t at = 0) const;

 private:
  explicit SharedFile(int fd) noexcept : fd_(fd) {}
  int fd_;
};

struct ChildStart {
  std::string_view variable;  // "NAME=VALUE", added to the environment
  int channel_fd;             // becomes child_channel_fd
  int output_fd = -1;         // becomes descriptors 1 and 2; -1: the runner's
};

// A process that was still running in a child's process group when the
// child ended.
struct LeftProcess {
  pid_t pid = 0;
  std::string command;  // the kernel's name of its program
};

// How a child ended.
struct ChildEnd {
  int exit_status = -1;  // or -1
  int signal = 0;        // the signal that ended it, or 0
  bool killed_at_deadline = false;
  std::vector<LeftProcess> left_behind;  // killed with the child's end
};

// Takes what the child writes to its output while it runs.
using OutputSink = std::function<void(std::string_view)>;

class Child {
 public:
  // /proc/self/exe with only descriptors 0 to 2 and the channel, leading a
  // process group of its own; its signals at their defaults and unblocked.
  [[nodiscard]] static std::expected<Child, int> spawn(const ChildStart& start);
  Child(Child&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)) {}
  Child& operator=(Child&&) = delete;
  ~Child();

  // Waits for the end; past deadline the child is killed first. Meanwhile
  // what arrives on output (-1: none) goes to sink; once the child has
  // ended, what its group left is killed, and only what output holds
  // already is read.
  [[nodiscard]] ChildEnd wait(std::optional<std::chrono::steady_clock::time_point> deadline,
                              int output = -1, const OutputSink& sink = {});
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

// Ends every child that is running now, and its process group, with
// signal_number (a dying runner).
void signal_children(int signal_number) noexcept;

}  // namespace vorn_test::detail
