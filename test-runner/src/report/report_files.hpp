// The run's report files, completed by a dying process too.
#pragma once

#include <expected>
#include <memory>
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
  // From now until commit() an abort, terminate or stack overflow completes
  // every file before the process ends.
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
  static void complete_on_death(std::string_view thread) noexcept;
  void disarm() noexcept;

  std::vector<std::unique_ptr<ReportFile>> files_;
  ReportFile* failed_ = nullptr;
};

}  // namespace vorn_test::detail
