// Standard output as the report sees it: buffered, and every failure kept.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vorn_test::detail {

// Serialises writes to descriptors 1 and 2 against a dying process.
std::mutex& output_lock() noexcept;

// Writes all of text to fd, waiting where the system says "try again";
// returns 0 or the errno of the failure. Safe in a signal handler.
int write_all(int fd, std::string_view text) noexcept;

class Console {
 public:
  explicit Console(int fd) noexcept : fd_(fd) {}

  // From now on a write first makes sure the descriptor still names the
  // file it names now: code that closed it and opened something else in its
  // place gets nothing, and the console fails with EBADF.
  void guard_identity() noexcept;
  // False once the guarded descriptor names another file (or none).
  [[nodiscard]] bool intact() const noexcept;

  // Large pieces (captured output) are written at once, not copied.
  void write(std::string_view text);
  // Writes what is pending; false once any write has failed.
  bool flush() noexcept;
  [[nodiscard]] int error() const noexcept { return error_; }

 private:
  [[nodiscard]] std::unique_lock<std::mutex> lock_if_standard() const;

  int fd_;
  int error_ = 0;
  bool guarded_ = false;
  unsigned long device_ = 0;
  unsigned long inode_ = 0;
  std::string pending_;
};

// Writes a line to standard error, ignoring failures.
void write_stderr(std::string_view text) noexcept;

}  // namespace vorn_test::detail
