#include "platform/console.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorn_test::detail {

std::mutex& output_lock() noexcept {
  static std::mutex lock;
  return lock;
}

int write_all(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // A non-blocking descriptor with a slow reader: wait until it drains.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return errno;
    }
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Only descriptors 1 and 2 are shared with a dying thread: a report file
// (or the document's private duplicate) waits for no one, so the thread
// that completes it at death never waits for a writer that waits for it.
std::unique_lock<std::mutex> Console::lock_if_standard() const {
  if (fd_ == 1 || fd_ == 2) return std::unique_lock(output_lock());
  return {};
}

void Console::guard_identity() noexcept {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return;
  guarded_ = true;
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

bool Console::intact() const noexcept {
  if (!guarded_) return true;
  struct stat status {};
  return ::fstat(fd_, &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

void Console::write(std::string_view text) {
  constexpr std::size_t direct_size = 64 * 1024;
  if (text.size() < direct_size) {
    pending_ += text;
    return;
  }
  if (!flush()) return;
  const auto guard = lock_if_standard();
  error_ = intact() ? write_all(fd_, text) : EBADF;
}

bool Console::flush() noexcept {
  if (error_ == 0 && !pending_.empty()) {
    const auto guard = lock_if_standard();
    error_ = intact() ? write_all(fd_, pending_) : EBADF;
  }
  pending_.clear();
  return error_ == 0;
}

void write_stderr(std::string_view text) noexcept {
  std::lock_guard guard(output_lock());
  (void)write_all(2, text);
}

}  // namespace vorn_test::detail
