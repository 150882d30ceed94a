// The deprecated log file: a line per finished or listed test.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vorn_test::detail {

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Creates or empties path (mode 0666 before the umask); the error is errno.
  [[nodiscard]] std::expected<void, int> open(const std::string& path) noexcept;
  // Appends line and a line end; the error is errno. Does nothing when not open.
  [[nodiscard]] std::expected<void, int> write_line(std::string_view line) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace vorn_test::detail
