// Keeps the tallies, the log and every report while the tests run.
#pragma once

#include <mutex>
#include <optional>

#include "platform/console.hpp"
#include "report/log_file.hpp"
#include "report/report.hpp"
#include "report/report_files.hpp"
#include "run/scheduler.hpp"
#include "run/time_limits.hpp"

namespace vorn_test::detail {

class RunRecorder final : public RunListener {
 public:
  RunRecorder(Reporter& reporter, Console& console, ReportFiles& files, LogFile& log,
              bool keep_successes, std::optional<TimeLimits> limits)
      : reporter_(reporter),
        console_(console),
        files_(files),
        log_(log),
        keep_successes_(keep_successes),
        limits_(limits) {}

  // Tells every report, the console's and the files'.
  template <class Event>
  void broadcast(Event&& event) {
    tell_console(event);
    files_.report(event);
  }
  // Tells the console's report only.
  template <class Event>
  void tell_console(Event&& event) {
    std::lock_guard guard(files_.document_lock());
    event(reporter_);
    flush();
  }

  void test_started(const TestEntry& entry) override;
  void test_finished(TestResult result) override;
  void test_running_long(const TestEntry& entry, unsigned seconds) override;
  [[nodiscard]] bool stop_requested() const override;

  [[nodiscard]] Tallies& tallies() { return tallies_; }
  // How many tests of the start order began.
  [[nodiscard]] std::size_t started() const { return started_; }
  // The errno of the first failed console or log write, or 0.
  [[nodiscard]] int io_error() const { return io_error_; }
  void flush();

 private:
  void log_line(const TestResult& result);

  Reporter& reporter_;
  Console& console_;
  ReportFiles& files_;
  LogFile& log_;
  bool keep_successes_;
  std::optional<TimeLimits> limits_;
  Tallies tallies_;
  int io_error_ = 0;
  std::size_t started_ = 0;
};

}  // namespace vorn_test::detail
