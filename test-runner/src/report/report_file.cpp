#include "report/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/os_error.hpp"

namespace vorn_test::detail {
namespace {

std::string cannot_create(const std::string& path, int error) {
  return "cannot create the report file `" + path + "`: " + render_os_error(error);
}

}  // namespace

std::expected<std::unique_ptr<ReportFile>, std::string> ReportFile::create(
    const std::string& path) {
  struct stat existing {};
  if (path.empty() || path.back() == '/') return std::unexpected(cannot_create(path, EISDIR));
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return std::unexpected(cannot_create(path, EISDIR));
  }
  // Two reports may name one path: each has a temporary of its own.
  static std::atomic<unsigned> created{0};
  std::string temporary =
      path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(created++);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(cannot_create(path, errno));
  return std::unique_ptr<ReportFile>(new ReportFile(path, std::move(temporary), fd));
}

ReportFile::ReportFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), console_(fd) {}

ReportFile::~ReportFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

std::expected<void, int> ReportFile::rename_into_place() noexcept {
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return std::unexpected(errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return std::unexpected(errno);
  committed_ = true;
  return {};
}

std::expected<void, int> ReportFile::commit() {
  std::lock_guard guard(lock_);
  if (!console_.flush()) return std::unexpected(console_.error());
  return rename_into_place();
}

void ReportFile::commit_on_death(const ProcessEnd& end) noexcept {
  // The main thread may be between two writes of this report. The lock is
  // kept: nothing is written to the file after its ending.
  if (!lock_.try_lock_for(std::chrono::seconds(1))) return;
  try {
    if (fd_ >= 0 && reporter_ && console_.error() == 0) {
      const std::string ending = reporter_->process_ended(end);
      if (write_all(fd_, ending) == 0) (void)rename_into_place();
    }
  } catch (...) {
    // No memory left to complete the document: the temporary file stays.
  }
}

}  // namespace vorn_test::detail
