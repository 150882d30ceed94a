/*
 * touch_file creates a file or sets its times to now. PresenceMarker creates a file exclusively
 * through a HeldDirectory and unlinks it in its destructor through that same directory.
 */
#include "platform/marker_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorn_test::detail {

std::expected<void, int> touch_file(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno);
  const int touched = ::futimens(fd, nullptr);
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  ::close(fd);
  if (touched != 0) return std::unexpected(error);
  return {};
}

PresenceMarker::~PresenceMarker() {
  if (name_.empty()) return;
  const auto [directory, name] = directory_.at(name_);
  ::unlinkat(directory, name.c_str(), 0);
}

std::expected<void, int> PresenceMarker::create(const std::string& path) noexcept {
  auto held = HeldDirectory::of(path);
  if (!held) return std::unexpected(held.error());
  auto& [directory, name] = *held;
  const int fd =
      ::openat(directory.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno);
  ::close(fd);
  // The fields are set only once the file exists, so a failed create leaves name_ empty and the
  // destructor unlinks nothing.
  directory_ = std::move(directory);
  name_ = std::move(name);
  return {};
}

}  // namespace vorn_test::detail
