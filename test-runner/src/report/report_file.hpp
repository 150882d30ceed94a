// A machine-readable report written to a file. A regular file (or a missing
// one) is written into a temporary file beside it and renamed over the path
// when the run ends or the process dies, keeping the replaced file's mode;
// anything else (a FIFO, a device, /dev/stdout) is written in place. The
// directory is opened at creation, so a test that changes the working
// directory changes nothing.
#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "platform/console.hpp"
#include "platform/held_directory.hpp"
#include "report/report.hpp"

namespace vorn_test::detail {

class ReportFile {
 public:
  // The error is the refusal's message, without "error: ".
  [[nodiscard]] static std::expected<std::unique_ptr<ReportFile>, std::string> create(
      const std::string& path);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  [[nodiscard]] Console& console() noexcept { return console_; }
  void attach(std::unique_ptr<Reporter> reporter) { reporter_ = std::move(reporter); }

  // Calls event on the reporter and writes what it wrote; false once a
  // write has failed.
  template <class Event>
  bool report(Event&& event) {
    std::lock_guard guard(lock_);
    event(*reporter_);
    return console_.flush();
  }
  [[nodiscard]] int error() const noexcept { return console_.error(); }

  // Puts the finished document in place; the error is errno (EBADF when
  // test code took the descriptor over).
  [[nodiscard]] std::expected<void, int> commit();
  // Completes the document for a process that ends early and puts it in
  // place; the file takes no write after.
  void commit_on_death(const ProcessEnd& end) noexcept;

  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  // Whether both name one file.
  [[nodiscard]] bool same_target(const ReportFile& other) const noexcept;

 private:
  struct Target {
    HeldDirectory directory;
    std::string name;  // in the directory
    dev_t device = 0;  // of the file, when it exists, else of the directory
    ino_t inode = 0;
    bool exists = false;
  };

  ReportFile(std::string path, Target target, std::string temporary, int fd);
  std::expected<void, int> put_in_place() noexcept;

  std::string path_;
  Target target_;
  std::string temporary_;  // in the directory; empty: written in place
  int fd_;
  Console console_;
  std::unique_ptr<Reporter> reporter_;
  std::timed_mutex lock_;
  bool committed_ = false;
};

}  // namespace vorn_test::detail
