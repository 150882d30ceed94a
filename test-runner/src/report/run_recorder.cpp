#include "report/run_recorder.hpp"

#include "platform/termination.hpp"

namespace vorn_test::detail {

void RunRecorder::test_started(const TestEntry& entry) {
  ++started_;
  broadcast([&](Reporter& reporter) { reporter.test_started(entry); });
}

void RunRecorder::test_finished(TestResult result) {
  if (limits_) apply_time_limits(result, *limits_);
  log_line(result);
  switch (result.status) {
    case Status::passed: ++tallies_.passed; break;
    case Status::failed: ++tallies_.failed; break;
    case Status::ignored: ++tallies_.ignored; break;
  }
  broadcast([&](Reporter& reporter) { reporter.test_finished(result); });
  if (result.status == Status::failed) {
    tallies_.failures.push_back(std::move(result));
  } else if (result.status == Status::passed && keep_successes_) {
    tallies_.successes.push_back(std::move(result));
  }
}

void RunRecorder::test_running_long(const TestEntry& entry, unsigned seconds) {
  broadcast([&](Reporter& reporter) { reporter.test_running_long(entry, seconds); });
}

bool RunRecorder::stop_requested() const {
  return io_error_ != 0 || !files_.status() || termination_requested();
}

void RunRecorder::flush() {
  if (io_error_ == 0 && !console_.flush()) io_error_ = console_.error();
}

void RunRecorder::log_line(const TestResult& result) {
  std::string line;
  switch (result.status) {
    case Status::passed: line = "ok "; break;
    case Status::failed: line = "failed "; break;
    case Status::ignored:
      line = result.message.empty() ? "ignored " : "ignored: " + result.message + " ";
      break;
  }
  line += result.entry->name;
  if (auto logged = log_.write_line(line); !logged && io_error_ == 0) io_error_ = logged.error();
}

}  // namespace vorn_test::detail
