#include "report/report_files.hpp"

#include <atomic>
#include <cerrno>

#include "platform/os_error.hpp"
#include "platform/process_runtime.hpp"
#include "platform/termination.hpp"

namespace vorn_test::detail {
namespace {

std::atomic<ReportFiles*> armed_files{nullptr};

std::timed_mutex& switch_lock() {
  static std::timed_mutex lock;
  return lock;
}

std::string write_failure(const ReportFile& file, int error) {
  std::string message =
      "io error when writing the report file `" + file.path() + "`: " + render_os_error(error);
  if (error == EBADF) message += " (test code closed the runner's descriptor of the file)";
  return message;
}

}  // namespace

ReportFiles::~ReportFiles() { disarm(); }

void ReportFiles::arm() noexcept {
  if (files_.empty() && document_ == nullptr && listeners_.empty()) return;
  armed_files = this;
  set_death_hook(&complete_on_death);
  // Files to complete at death: a termination request is served on the
  // runner's own thread, never in a handler that interrupted the switch
  // between passes or a commit.
  start_termination_server();
}

void ReportFiles::disarm() noexcept {
  if (armed_files.load() != this) return;
  set_death_hook(nullptr);
  armed_files = nullptr;
}

std::unique_lock<std::timed_mutex> ReportFiles::lock_switch() {
  return std::unique_lock(switch_lock());
}

void ReportFiles::complete_on_death(const ProcessEnd& end) noexcept {
  // Kept locked: no pass starts after the ending.
  (void)switch_lock().try_lock_for(std::chrono::seconds(1));
  if (ReportFiles* files = armed_files.exchange(nullptr)) {
    for (auto& file : files->files_) file->commit_on_death(end);
    files->complete_document(end);
    for (Listener* listener : files->listeners_) {
      listener->run_ended_early({.thread = end.thread, .signal = end.signal});
    }
  }
}

void ReportFiles::complete_document(const ProcessEnd& end) noexcept {
  // Kept locked: nothing is written to the document after its ending.
  if (document_ == nullptr || !document_lock_.try_lock_for(std::chrono::seconds(1))) return;
#if defined(__cpp_exceptions)
  try {
    (void)write_all(document_fd_, document_->process_ended(end));
  } catch (...) {
    // No memory left to complete the document.
  }
#else
  (void)write_all(document_fd_, document_->process_ended(end));
#endif
}

std::expected<void, std::string> ReportFiles::status() const {
  if (failed_ != nullptr) return std::unexpected(write_failure(*failed_, failed_->error()));
  return {};
}

std::expected<void, std::string> ReportFiles::commit() {
  // Armed until every file is in place, under the lock an ending waits
  // for: no ending leaves one of them a temporary.
  const std::lock_guard switching(switch_lock());
  if (auto written = status(); !written) {
    disarm();
    return written;
  }
  for (auto& file : files_) {
    if (auto committed = file->commit(); !committed) {
      disarm();
      return std::unexpected(write_failure(*file, committed.error()));
    }
  }
  disarm();
  return {};
}

}  // namespace vorn_test::detail
