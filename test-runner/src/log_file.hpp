// The deprecated log file: a line per finished or listed test.
#pragma once

#include <string>
#include <string_view>

namespace vorn_test::detail {

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Creates or empties path (mode 0666 before the umask); 0 or errno.
  [[nodiscard]] int open(const std::string& path) noexcept;
  // Appends line and a line end; 0 or errno. Does nothing when not open.
  [[nodiscard]] int write_line(std::string_view line) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace vorn_test::detail
