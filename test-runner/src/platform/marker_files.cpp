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
  const int error = errno;
  ::close(fd);
  if (touched != 0) return std::unexpected(error);
  return {};
}

PresenceMarker::~PresenceMarker() {
  if (path_) ::unlink(path_->c_str());
}

std::expected<void, int> PresenceMarker::create(const std::string& path) noexcept {
  auto touched = touch_file(path);
  if (touched) path_ = path;
  return touched;
}

}  // namespace vorn_test::detail
