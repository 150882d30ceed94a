// The hub of the run's events: tells each one to every output (the log
// file, the console's report, the report files, the project's listeners),
// and counts the tallies from them.
#pragma once

#include <chrono>
#include <mutex>
#include <span>

#include "platform/console.hpp"
#include "report/log_lines.hpp"
#include "report/report.hpp"
#include "report/report_files.hpp"
#include "run/scheduler.hpp"
#include "run/tally.hpp"

namespace vorn_test::detail {

struct RecorderOutputs {
  Reporter& reporter;  // the console's
  Console& console;
  ReportFiles& files;
  LogFile& log;
  std::span<Listener* const> listeners;  // the project's
};

class RunRecorder final : public RunListener {
 public:
  RunRecorder(const RecorderOutputs& outputs, bool keep_successes)
      : outputs_(outputs), log_lines_(outputs.log), tally_(keep_successes) {}

  // Tells every output, in the order above.
  template <class Event>
  void broadcast(Event&& event) {
    event(static_cast<Listener&>(log_lines_));
    {
      std::lock_guard guard(outputs_.files.document_lock());
      event(static_cast<Listener&>(outputs_.reporter));
      flush();
    }
    outputs_.files.report(event);
    for (Listener* listener : outputs_.listeners) event(*listener);
  }

  void run_started(const RunStarted& event);
  void test_started(const TestStarted& event) override;
  void attempt_finished(const AttemptFinished& event) override;
  void test_finished(TestResult result) override;
  void test_running_long(const TestRunningLong& event) override;
  void test_not_run(const TestNotRun& event) override;
  [[nodiscard]] bool stop_requested() const override;
  // Tells the run's end with the tallies, filtered_out tests included.
  void run_finished(std::size_t filtered_out, EventClock::time_point started);

  [[nodiscard]] const Tallies& tallies() const { return tally_.tallies(); }
  // The errno of the first failed console or log write, or 0.
  [[nodiscard]] int io_error() const {
    return log_lines_.error() != 0 ? log_lines_.error() : io_error_;
  }
  void flush();

 private:
  RecorderOutputs outputs_;
  LogLines log_lines_;
  TallyBook tally_;
  int io_error_ = 0;
};

}  // namespace vorn_test::detail
