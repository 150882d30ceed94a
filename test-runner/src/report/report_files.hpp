// The run's report files, completed by a dying process too.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "report/report_file.hpp"

namespace vorn_test::detail {

class ReportFiles {
 public:
  ReportFiles() = default;
  ~ReportFiles();
  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;

  void add(std::unique_ptr<ReportFile> file) { files_.push_back(std::move(file)); }
  // A file already added that names the same file as file, or null.
  [[nodiscard]] const ReportFile* naming_same_file(const ReportFile& file) const noexcept {
    for (const auto& added : files_) {
      if (added->same_target(file)) return added.get();
    }
    return nullptr;
  }
  // A machine document on standard output, written by reporter to fd under
  // document_lock(), completed at death like the files.
  void add_document(Reporter& reporter, int fd) noexcept {
    document_ = &reporter;
    document_fd_ = fd;
  }
  [[nodiscard]] std::timed_mutex& document_lock() noexcept { return document_lock_; }
  // The project's listeners, told run_ended_early after the documents are
  // completed at death.
  void add_listeners(std::span<Listener* const> listeners) noexcept { listeners_ = listeners; }
  // From now until commit() an abort, terminate, stack overflow or
  // termination request completes every file and the document before the
  // process ends.
  void arm() noexcept;

  template <class Event>
  void report(Event&& event) {
    for (auto& file : files_) {
      if (!file->report(event) && !failed_) failed_ = file.get();
    }
  }
  // The first write that failed, as a refusal's message.
  [[nodiscard]] std::expected<void, std::string> status() const;
  // Puts every document in place.
  [[nodiscard]] std::expected<void, std::string> commit();

 private:
  static void complete_on_death(const ProcessEnd& end) noexcept;
  void complete_document(const ProcessEnd& end) noexcept;
  void disarm() noexcept;

  std::vector<std::unique_ptr<ReportFile>> files_;
  ReportFile* failed_ = nullptr;
  Reporter* document_ = nullptr;
  std::span<Listener* const> listeners_;
  int document_fd_ = -1;
  std::timed_mutex document_lock_;
};

}  // namespace vorn_test::detail
