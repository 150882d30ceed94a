#include "report/report_files.hpp"

#include <unistd.h>

#include <atomic>

#include "platform/os_error.hpp"
#include "platform/process_runtime.hpp"

namespace vorn_test::detail {
namespace {

std::atomic<ReportFiles*> armed_files{nullptr};

std::string write_failure(const ReportFile& file, int error) {
  return "io error when writing the report file `" + file.path() + "`: " + render_os_error(error);
}

}  // namespace

ReportFiles::~ReportFiles() { disarm(); }

void ReportFiles::arm() noexcept {
  if (files_.empty()) return;
  armed_files = this;
  set_death_hook(&complete_on_death);
}

void ReportFiles::disarm() noexcept {
  if (armed_files.load() != this) return;
  set_death_hook(nullptr);
  armed_files = nullptr;
}

void ReportFiles::complete_on_death(std::string_view thread) noexcept {
  if (ReportFiles* files = armed_files.exchange(nullptr)) {
    // Completing allocates; should the dying thread hold the allocator's
    // lock, the alarm ends the process instead of leaving it hung.
    ::alarm(5);
    for (auto& file : files->files_) file->commit_on_death(thread);
  }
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
