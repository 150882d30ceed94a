// A machine-readable report written to a file: into a temporary file beside
// it, renamed over the path when the run ends or the process dies.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "platform/console.hpp"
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

  // Puts the finished document in place; the error is errno.
  [[nodiscard]] std::expected<void, int> commit();
  // Completes the document for a process that ends early and puts it in
  // place; the file takes no write after.
  void commit_on_death(const ProcessEnd& end) noexcept;

  [[nodiscard]] const std::string& path() const noexcept { return path_; }

 private:
  ReportFile(std::string path, std::string temporary, int fd);
  std::expected<void, int> rename_into_place() noexcept;

  std::string path_;
  std::string temporary_;
  int fd_;
  Console console_;
  std::unique_ptr<Reporter> reporter_;
  std::timed_mutex lock_;
  bool committed_ = false;
};

}  // namespace vorn_test::detail
