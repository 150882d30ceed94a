/*
 * Owns one write descriptor for the log: open creates or empties the file, write_line appends a
 * line end and writes the whole line with write_all, and the destructor closes the descriptor only
 * if open succeeded.
 */
#include "report/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.hpp"

namespace vorn_test::detail {

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, int> LogFile::open(const std::string& path) noexcept {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> LogFile::write_line(std::string_view line) noexcept {
  if (fd_ < 0) return {};
  std::string text(line);
  text += '\n';
  if (const int error = write_all(fd_, text); error != 0) return std::unexpected(error);
  return {};
}

}  // namespace vorn_test::detail
