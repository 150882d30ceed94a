#include "report/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os_error.hpp"

namespace vorn_test::detail {
namespace {

std::string cannot_create(const std::string& path, int error) {
  return "cannot create the report file `" + path + "`: " + render_os_error(error);
}

// The temporary's name is short whatever the report's, so any name the
// directory accepts works.
std::string temporary_name() {
  static std::atomic<unsigned> created{0};
  return ".vorn-report." + std::to_string(::getpid()) + "." + std::to_string(created++);
}

// Standard output or error when file is the regular file it writes to, as
// /dev/stdout is with output redirected to a file; -1 otherwise.
int standard_stream_writing(const struct stat& file) {
  if (!S_ISREG(file.st_mode)) return -1;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat standard {};
    if (::fstat(fd, &standard) == 0 && standard.st_dev == file.st_dev &&
        standard.st_ino == file.st_ino) {
      return fd;
    }
  }
  return -1;
}

// In place: a copy of the standard stream's descriptor, whose offset the
// console report shares, when that writes to the same file; else the path,
// a symbolic link to another regular file starting it anew.
int open_in_place(int directory, const char* name, const struct stat& found) {
  if (const int standard = standard_stream_writing(found); standard >= 0) {
    return ::fcntl(standard, F_DUPFD_CLOEXEC, 3);
  }
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(found.st_mode) ? O_TRUNC : 0);
  return ::openat(directory, name, flags);
}

}  // namespace

std::expected<std::unique_ptr<ReportFile>, std::string> ReportFile::create(
    const std::string& path) {
  if (path.empty() || path.back() == '/') return std::unexpected(cannot_create(path, EISDIR));
  auto held = HeldDirectory::of(path);
  if (!held) return std::unexpected(cannot_create(path, held.error()));
  Target target;
  target.directory = std::move(held->first);
  target.name = std::move(held->second);
  auto refuse = [&](int error) { return std::unexpected(cannot_create(path, error)); };
  struct stat found {};
  const char* name = target.name.c_str();
  const int dir = target.directory.fd();
  if (::fstatat(dir, name, &found, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return refuse(errno);
    found = {};
    if (::fstat(dir, &found) != 0) return refuse(errno);
  } else {
    target.exists = true;
    if (S_ISLNK(found.st_mode) && ::fstatat(dir, name, &found, 0) != 0) return refuse(errno);
    if (S_ISDIR(found.st_mode)) return refuse(EISDIR);
  }
  target.device = found.st_dev;
  target.inode = found.st_ino;
  struct stat own {};
  const bool replaced = !target.exists || (::fstatat(dir, name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                                           S_ISREG(own.st_mode));
  if (!replaced) {
    const int fd = open_in_place(dir, name, found);
    if (fd < 0) return refuse(errno);
    return std::unique_ptr<ReportFile>(new ReportFile(path, std::move(target), {}, fd));
  }
  std::string temporary = temporary_name();
  const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return refuse(errno);
  if (target.exists) {
    // The replacement keeps the mode (and, where allowed, the owner).
    (void)::fchmod(fd, found.st_mode & 07777);
    if (::geteuid() == 0) (void)!::fchown(fd, found.st_uid, found.st_gid);
  }
  return std::unique_ptr<ReportFile>(
      new ReportFile(path, std::move(target), std::move(temporary), fd));
}

ReportFile::ReportFile(std::string path, Target target, std::string temporary, int fd)
    : path_(std::move(path)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      fd_(fd),
      console_(fd) {
  console_.guard_identity();
}

ReportFile::~ReportFile() {
  if (fd_ >= 0 && console_.intact()) ::close(fd_);
  if (!committed_ && !temporary_.empty()) {
    const auto [directory, name] = target_.directory.at(temporary_);
    ::unlinkat(directory, name.c_str(), 0);
  }
}

bool ReportFile::same_target(const ReportFile& other) const noexcept {
  if (target_.exists && other.target_.exists) {
    return target_.device == other.target_.device && target_.inode == other.target_.inode;
  }
  return !target_.exists && !other.target_.exists && target_.device == other.target_.device &&
         target_.inode == other.target_.inode && target_.name == other.target_.name;
}

std::expected<void, int> ReportFile::put_in_place() noexcept {
  // A descriptor that test code closed and reused is not the runner's to close.
  if (!console_.intact()) return std::unexpected(EBADF);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && errno != EINTR) return std::unexpected(errno);
  if (temporary_.empty()) {
    committed_ = true;
    return {};
  }
  const auto [from_directory, from] = target_.directory.at(temporary_);
  const auto [to_directory, to] = target_.directory.at(target_.name);
  if (::renameat(from_directory, from.c_str(), to_directory, to.c_str()) != 0) {
    return std::unexpected(errno);
  }
  committed_ = true;
  return {};
}

std::expected<void, int> ReportFile::commit() {
  std::lock_guard guard(lock_);
  if (!console_.flush()) return std::unexpected(console_.error());
  return put_in_place();
}

void ReportFile::commit_on_death(const ProcessEnd& end) noexcept {
  // The main thread may be between two writes of this report. The lock is
  // kept: nothing is written to the file after its ending.
  if (!lock_.try_lock_for(std::chrono::seconds(1))) return;
#if defined(__cpp_exceptions)
  try {
#endif
    if (fd_ >= 0 && reporter_ && console_.error() == 0 && console_.intact()) {
      const std::string ending = reporter_->process_ended(end);
      if (write_all(fd_, ending) == 0) (void)put_in_place();
    }
#if defined(__cpp_exceptions)
  } catch (...) {
    // No memory left to complete the document: the temporary file stays.
  }
#endif
}

}  // namespace vorn_test::detail
