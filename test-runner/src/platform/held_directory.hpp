// A directory opened when a run starts, so that a test that changes the
// working directory changes nothing. It is reached through its descriptor,
// or through its absolute path once test code has closed that descriptor or
// put another file in its place.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <utility>

namespace vorn_test::detail {

class HeldDirectory {
 public:
  HeldDirectory() = default;
  ~HeldDirectory();
  HeldDirectory(HeldDirectory&& other) noexcept;
  HeldDirectory& operator=(HeldDirectory&& other) noexcept;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  // The directory of path ("." for a bare name) and the name in it; the
  // error is errno.
  [[nodiscard]] static std::expected<std::pair<HeldDirectory, std::string>, int> of(
      const std::string& path);

  [[nodiscard]] int fd() const noexcept { return fd_; }
  // name in the directory, relative to the descriptor returned: the held
  // one while it is still this directory's, else AT_FDCWD with the absolute
  // path (-1 when that is unknown, so that no other file is touched).
  [[nodiscard]] std::pair<int, std::string> at(const std::string& name) const;

 private:
  [[nodiscard]] bool still_held() const noexcept;

  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string absolute_;
};

}  // namespace vorn_test::detail
