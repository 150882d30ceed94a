/*
 * Forwards each runner event to every output through broadcast and keeps the tallies.
 * test_finished broadcasts before counting because count takes the result by move, while
 * test_not_run records first; run_finished adds the filtered-out count before taking the final
 * tallies.
 */
#include "report/run_recorder.hpp"

#include "platform/termination.hpp"

namespace vorn_test::detail {

void RunRecorder::run_started(const RunStarted& event) {
  broadcast([&](Listener& listener) { listener.run_started(event); });
}

void RunRecorder::test_started(const TestStarted& event) {
  broadcast([&](Listener& listener) { listener.test_started(event); });
}

void RunRecorder::attempt_finished(const AttemptFinished& event) {
  broadcast([&](Listener& listener) { listener.attempt_finished(event); });
}

void RunRecorder::test_finished(TestResult result) {
  broadcast([&](Listener& listener) { listener.test_finished({.record = result}); });
  tally_.count(std::move(result));
}

void RunRecorder::test_running_long(const TestRunningLong& event) {
  broadcast([&](Listener& listener) { listener.test_running_long(event); });
}

void RunRecorder::test_not_run(const TestNotRun& event) {
  tally_.not_run(*event.entry);
  broadcast([&](Listener& listener) { listener.test_not_run(event); });
}

void RunRecorder::run_finished(std::size_t filtered_out, EventClock::time_point started) {
  tally_.filtered_out(filtered_out);
  const auto now = EventClock::now();
  const RunFinished event{.tallies = tally_.tallies(), .elapsed = now - started, .at = now};
  broadcast([&](Listener& listener) { listener.run_finished(event); });
}

// The run should stop on a console or log write error, on a failed report file write, or on a
// termination request.
bool RunRecorder::stop_requested() const {
  return io_error() != 0 || !outputs_.files.status() || termination_requested();
}

void RunRecorder::flush() {
  // Only the first console error is kept; once one is stored, later flushes are skipped.
  if (io_error_ == 0 && !outputs_.console.flush()) io_error_ = outputs_.console.error();
}

}  // namespace vorn_test::detail
