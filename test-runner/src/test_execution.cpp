/*
 * Runs one registered test on the calling thread and turns what happened into a TestResult.
 * execute_test optionally installs a fresh capture buffer and times run_entry. run_entry turns a
 * failed Outcome or any thrown exception into a message and writes a report to standard error.
 * judge then weighs that message against the entry's expected failure, and any mismatch note is
 * appended to the UTF-8-checked output.
 */
#include "test_execution.hpp"

#include <exception>
#include <iostream>
#include <optional>

#include "capture.hpp"
#include "process_runtime.hpp"
#include "utf8.hpp"
#include "vorn_test/check.hpp"

namespace vorn_test::detail {
namespace {

std::string report_head(const TestEntry& entry) {
  return "thread '" + std::string(entry.name) + "' failed";
}

// Runs the entry; on failure writes the runtime's report to the test's
// standard error and returns the failure message.
std::optional<std::string> run_entry(const TestEntry& entry) {
  try {
    Outcome outcome = entry.run();
    if (outcome.passed) return std::nullopt;
    std::cerr << report_head(entry) << ":\n" << outcome.message << '\n';
    return std::move(outcome.message);
  } catch (const CheckFailure& failure) {
    // A check failure reports its source location and backtrace, but only its message becomes the
    // result's message.
    std::cerr << report_head(entry) << " at " << failure.location.file_name() << ':'
              << failure.location.line() << ':' << failure.location.column() << ":\n"
              << failure.message << '\n'
              << failure.backtrace;
    return failure.message;
  } catch (const std::exception& error) {
    std::cerr << report_head(entry) << ": uncaught exception: " << error.what() << '\n';
    return std::string(error.what());
  } catch (...) {
    std::cerr << report_head(entry) << ": uncaught exception of unknown type\n";
    return std::string("uncaught exception of unknown type");
  }
}

// The status against the entry's expected failure; note explains a mismatch.
Status judge(const TestEntry& entry, const std::optional<std::string>& failure, std::string& note) {
  const ExpectedFailure& expected = entry.expected_failure;
  if (expected.mode == ExpectedFailure::Mode::none)
    return failure ? Status::failed : Status::passed;
  if (!failure) {
    note = "note: test did not fail as expected";
    return Status::failed;
  }
  // The expected text only has to appear somewhere in the failure, e.g. expected "overflow"
  // accepts the failure "integer overflow at 3".
  if (expected.mode == ExpectedFailure::Mode::with_message &&
      failure->find(expected.message) == std::string::npos) {
    note = "note: the failure did not contain the expected text\n  failure message: `" + *failure +
           "`\n    expected text: `" + std::string(expected.message) + "`";
    return Status::failed;
  }
  return Status::passed;
}

}  // namespace

TestResult execute_test(const TestEntry& entry, bool capture) {
  std::shared_ptr<CaptureBuffer> buffer;
  if (capture) {
    buffer = std::make_shared<CaptureBuffer>();
    set_current_capture(buffer);
  }
  const auto started = std::chrono::steady_clock::now();
  const std::optional<std::string> failure = run_entry(entry);
  TestResult result;
  result.entry = &entry;
  result.duration = std::chrono::steady_clock::now() - started;
  std::string note;
  result.status = judge(entry, failure, note);
  if (buffer) {
    // Capture is switched off before the buffer is drained, so later writes on this thread go to
    // the real streams.
    set_current_capture(nullptr);
    std::string captured = buffer->take();
    result.output = is_valid_utf8(captured) ? std::move(captured) : lossy_utf8(captured);
  }
  if (!note.empty()) {
    // Without capture the note goes straight to standard error, like the failure report did;
    // either way it is also kept in the output.
    if (!capture) std::cerr << note << '\n';
    result.output += note + "\n";
  }
  // A mismatch note replaces the raw failure text, e.g. a should-fail test that passed gets "note:
  // test did not fail as expected".
  if (result.status == Status::failed) result.message = note.empty() ? failure.value_or("") : note;
  return result;
}

}  // namespace vorn_test::detail
