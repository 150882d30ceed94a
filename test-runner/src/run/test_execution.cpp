/*
 * Runs one table entry on the calling thread and turns what it recorded into a TestResult.
 * execute_test makes a RunningTest, with a capture buffer when asked, sets it as the thread's
 * current test and runs the entry through run_reporting. make_result then gathers the failures,
 * settles the status from the skip and expected-failure rules, and takes the captured output. When
 * the test ends its thread, the result goes to thread_ended instead of being returned: from the
 * catch of the forced unwind or, without exceptions, from a pthread cleanup handler.
 */
#include "run/test_execution.hpp"

#include <pthread.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture.hpp"
#include "platform/utf8.hpp"
#include "run/failure_report.hpp"
#include "run/running_tests.hpp"
#include "run/verdict.hpp"

namespace vorn_test::detail {
namespace {

constexpr std::string_view ended_thread = "the test ended its thread";

using Clock = EventClock;

// Every failed check of the test and its threads in order, then how the
// entry ended and the first failure of a thread it started.
std::vector<Failure> recorded_failures(RunningTest& test, std::optional<Failure> ended) {
  std::vector<Failure> failures = test.check_failures();
  if (ended) failures.push_back(std::move(*ended));
  if (std::optional<Failure> thread = test.thread_failure()) failures.push_back(std::move(*thread));
  return failures;
}

// The failures' texts, one a line.
std::optional<std::string> failure_text(const std::vector<Failure>& failures) {
  // No failure at all gives nullopt, which make_result reads as a run without failure.
  if (failures.empty()) return std::nullopt;
  std::string joined = failures.front().text();
  for (std::size_t i = 1; i < failures.size(); ++i) joined += "\n" + failures[i].text();
  return joined;
}

std::vector<Failure> run_entry(const TestEntry& entry, RunningTest& test) {
  return recorded_failures(test, run_reporting(entry.name, entry.run));
}

TestResult make_result(const TestEntry& entry, RunningTest& test, bool capture,
                       std::vector<Failure> failures, Clock::time_point started) {
  TestResult result{.entry = &entry,
                    .start = started,
                    .end = Clock::now(),
                    .pid = static_cast<long>(::getpid()),
                    .attempts = 1,
                    .failures = std::move(failures)};
  result.duration = result.end - result.start;
  const std::optional<std::string> failure = failure_text(result.failures);
  std::string note;
  // A skip counts only when nothing failed, so a failure outranks the skip reason.
  const std::optional<std::string> skipped = failure ? std::nullopt : test.skip_reason();
  // judge_expected_failure settles the status and may write a note. The note is kept as an
  // expected-failure record, echoed to standard error when output is not captured, and added to
  // the output.
  result.status = skipped ? Status::ignored : judge_expected_failure(entry, failure, note);
  if (!note.empty()) {
    result.failures.push_back({.kind = FailureKind::expected_failure, .message = note});
  }
  // The current test is cleared before and after the capture is taken, so the thread has none once
  // the result exists; captured text that is not valid UTF-8 goes through lossy_utf8.
  if (test.capture()) {
    set_current_test(nullptr);
    std::string captured = test.capture()->take();
    result.output = is_valid_utf8(captured) ? std::move(captured) : lossy_utf8(captured);
  }
  set_current_test(nullptr);
  if (!note.empty()) {
    if (!capture) std::cerr << note << '\n';
    result.output += note + "\n";
  }
  // A failed status reports the note when there is one, or else every failure's text joined by
  // lines.
  if (result.status == Status::failed) result.message = note.empty() ? failure.value_or("") : note;
  if (skipped) result.message = *skipped;
  return result;
}

// The result of a test that ended its thread: expected failures do not
// cover it, the test never returned.
TestResult ended_thread_result(const TestEntry& entry, RunningTest& test, bool capture,
                               Clock::time_point started) {
  std::cerr << "thread '" << entry.name << "' failed:\n" << ended_thread << '\n';
  std::vector<Failure> failures;
  failures.push_back({.kind = FailureKind::ended_thread, .message = std::string(ended_thread)});
  TestResult result = make_result(entry, test, capture, std::move(failures), started);
  // This is set after make_result so no expected-failure rule can turn the ended thread into a
  // pass.
  result.status = Status::failed;
  result.message = ended_thread;
  return result;
}

#if !defined(__cpp_exceptions)
// What the cleanup of pthread_exit needs: without exceptions no destructor
// of the test's frames runs, so the listing ends here.
struct ThreadEndContext {
  const TestEntry& entry;
  std::shared_ptr<RunningTest> test;
  std::optional<RunningTestListing>& listing;
  bool capture;
  Clock::time_point started;
  const ThreadEnded& thread_ended;
};

// A skip ends the thread too: then the test is judged as if it had returned.
TestResult thread_end_result(const ThreadEndContext& context) {
  RunningTest& test = *context.test;
  if (test.skip_reason()) {
    return make_result(context.entry, test, context.capture, recorded_failures(test, std::nullopt),
                       context.started);
  }
  return ended_thread_result(context.entry, test, context.capture, context.started);
}

void on_thread_end(void* argument) {
  auto& context = *static_cast<ThreadEndContext*>(argument);
  context.thread_ended(thread_end_result(context));
  context.listing.reset();
  set_current_test(nullptr);
}
#endif

}  // namespace

TestResult failed_where_it_stood(const TestEntry& entry, std::string failure) {
  // Builds the result of a test with no capture that never ran: its only failure is the given
  // text, its start and end are both taken now, and any note goes to standard error.
  RunningTest test(entry.name, nullptr);
  std::vector<Failure> failures;
  failures.push_back({.kind = FailureKind::check, .message = std::move(failure)});
  return make_result(entry, test, false, std::move(failures), Clock::now());
}

TestResult execute_test(const TestEntry& entry, bool capture, const ThreadEnded& thread_ended) {
  restore_standard_streams();
  auto test = std::make_shared<RunningTest>(entry.name,
                                            capture ? std::make_shared<CaptureBuffer>() : nullptr);
  set_current_test(test);
  std::optional<RunningTestListing> listing(std::in_place, *test);
  const auto started = Clock::now();
  std::vector<Failure> failures;
#if defined(__cpp_exceptions)
  try {
    failures = run_entry(entry, *test);
  } catch (...) {
    // Only the forced unwind of pthread_exit leaves run_entry.
    thread_ended(ended_thread_result(entry, *test, capture, started));
    // The forced unwind is rethrown so the thread can finish ending; the result has already gone
    // to thread_ended.
    throw;
  }
#else
  ThreadEndContext context{entry, test, listing, capture, started, thread_ended};
  // The push and pop must pair within this scope; pop(0) removes the handler without running it,
  // so the handler runs only when the thread ends inside run_entry.
  pthread_cleanup_push(on_thread_end, &context);
  failures = run_entry(entry, *test);
  pthread_cleanup_pop(0);
#endif
  return make_result(entry, *test, capture, std::move(failures), started);
}

}  // namespace vorn_test::detail
