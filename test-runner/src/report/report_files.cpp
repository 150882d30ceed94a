#include "report/report_files.hpp"

#include <atomic>
#include <cerrno>

#include "platform/os_error.hpp"
#include "platform/process_runtime.hpp"

namespace vorn_test::detail {
namespace {

std::atomic<ReportFiles*> armed_files{nullptr};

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
}

void ReportFiles::disarm() noexcept {
  if (armed_files.load() != this) return;
  set_death_hook(nullptr);
  armed_files = nullptr;
}

void ReportFiles::complete_on_death(const ProcessEnd& end) noexcept {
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
  disarm();
  if (auto written = status(); !written) return written;
  for (auto& file : files_) {
    if (auto committed = file->commit(); !committed) {
      return std::unexpected(write_failure(*file, committed.error()));
    }
  }
  return {};
}

}  // namespace vorn_test::detail
