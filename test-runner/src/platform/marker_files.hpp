// Files whose existence tells a test engine about the run.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace vorn_test::detail {

// Creates path or updates its modification time; the error is errno.
[[nodiscard]] std::expected<void, int> touch_file(const std::string& path) noexcept;

// A file that exists from create() until the object ends, which only a run
// that ends normally reaches: a process that dies leaves it behind. Its
// directory is opened at creation, so the working directory does not
// matter; a file that exists already is not taken (EEXIST). When test code
// has closed that directory's descriptor, its path, made absolute at
// creation, serves instead.
class PresenceMarker {
 public:
  PresenceMarker() = default;
  ~PresenceMarker();
  PresenceMarker(const PresenceMarker&) = delete;
  PresenceMarker& operator=(const PresenceMarker&) = delete;

  [[nodiscard]] std::expected<void, int> create(const std::string& path) noexcept;

 private:
  // The directory's descriptor when it still names the directory, or -1.
  [[nodiscard]] int own_directory_fd() const noexcept;

  int directory_fd_ = -1;
  dev_t directory_device_ = 0;
  ino_t directory_inode_ = 0;
  std::string directory_;  // absolute
  std::string name_;
};

}  // namespace vorn_test::detail
