#include "platform/marker_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vorn_test::detail {

std::expected<void, int> touch_file(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno);
  const int touched = ::futimens(fd, nullptr);
  const int error = errno;
  ::close(fd);
  if (touched != 0) return std::unexpected(error);
  return {};
}

PresenceMarker::~PresenceMarker() {
  if (directory_fd_ < 0) return;
  if (const int directory = own_directory_fd(); directory >= 0) {
    ::unlinkat(directory, name_.c_str(), 0);
    ::close(directory);
  } else if (!directory_.empty()) {
    ::unlink((directory_ + "/" + name_).c_str());
  }
}

int PresenceMarker::own_directory_fd() const noexcept {
  struct stat status {};
  if (::fstat(directory_fd_, &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_dev != directory_device_ || status.st_ino != directory_inode_) {
    return -1;
  }
  return directory_fd_;
}

std::expected<void, int> PresenceMarker::create(const std::string& path) noexcept {
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  const int directory_fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) return std::unexpected(errno);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int fd =
      ::openat(directory_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    ::close(directory_fd);
    return std::unexpected(error);
  }
  ::close(fd);
  struct stat status {};
  if (::fstat(directory_fd, &status) == 0) {
    directory_device_ = status.st_dev;
    directory_inode_ = status.st_ino;
  }
  if (char* absolute = ::realpath(directory.c_str(), nullptr)) {
    directory_ = absolute;
    std::free(absolute);
  }
  directory_fd_ = directory_fd;
  name_ = std::move(name);
  return {};
}

}  // namespace vorn_test::detail
