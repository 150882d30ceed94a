/*
 * Opens the directory part of a path with O_PATH and records its device, inode and resolved
 * absolute path, so that a name in it can be reached later whatever the working directory has
 * become. of() fills all three, at() picks the route to a name, and still_held() is checked before
 * every close and every use of the descriptor. The absolute path is only the fallback for when
 * test code has closed the descriptor or reused its number.
 */
#include "platform/held_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vorn_test::detail {

HeldDirectory::~HeldDirectory() {
  // A descriptor that test code closed and reused is not ours to close.
  if (still_held()) ::close(fd_);
}

// The source is left at -1, so its destructor and still_held() do nothing with the moved
// descriptor.
HeldDirectory::HeldDirectory(HeldDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      absolute_(std::move(other.absolute_)) {}

HeldDirectory& HeldDirectory::operator=(HeldDirectory&& other) noexcept {
  if (this != &other) {
    if (still_held()) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
    absolute_ = std::move(other.absolute_);
  }
  return *this;
}

std::expected<std::pair<HeldDirectory, std::string>, int> HeldDirectory::of(
    const std::string& path) {
  // For "a/b/c" the directory is "a/b" and the name "c"; for "/x" it is "/" and "x"; for "x" it is
  // "." and "x".
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  HeldDirectory held;
  held.fd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held.fd_ < 0) return std::unexpected(errno);
  struct stat status {};
  if (::fstat(held.fd_, &status) != 0) {
    const int error = errno;
    ::close(std::exchange(held.fd_, -1));
    return std::unexpected(error);
  }
  held.device_ = status.st_dev;
  held.inode_ = status.st_ino;
  // When realpath fails, absolute_ stays empty, and at() then returns -1 once the descriptor is no
  // longer this directory's.
  if (char* absolute = ::realpath(directory.c_str(), nullptr)) {
    held.absolute_ = absolute;
    std::free(absolute);
  }
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return std::pair{std::move(held), std::move(name)};
}

std::pair<int, std::string> HeldDirectory::at(const std::string& name) const {
  if (still_held()) return {fd_, name};
  if (absolute_.empty()) return {-1, name};
  return {AT_FDCWD, absolute_ + "/" + name};
}

// Descriptor numbers can be reused, so matching device and inode shows that fd_ still names the
// directory opened in of().
bool HeldDirectory::still_held() const noexcept {
  struct stat status {};
  return fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_dev == device_ &&
         status.st_ino == inode_;
}

}  // namespace vorn_test::detail
