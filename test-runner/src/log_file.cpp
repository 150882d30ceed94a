/*
 * Holds one write-only descriptor for the log. open creates or truncates the file, write_line
 * sends each line with its newline in a single write_all call, and the destructor closes it.
 */
#include "log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console.hpp"

namespace vorn_test::detail {

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

int LogFile::open(const std::string& path) noexcept {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ < 0 ? errno : 0;
}

int LogFile::write_line(std::string_view line) noexcept {
  if (fd_ < 0) return 0;
  std::string text(line);
  text += '\n';
  return write_all(fd_, text);
}

}  // namespace vorn_test::detail
