// --format json: one JSON object per line.
#include <unordered_set>
#include <vector>

#include "run/running_tests.hpp"
#include "platform/utf8.hpp"
#include "report/early_end_text.hpp"
#include "report/format_table.hpp"
#include "report/formats.hpp"
#include "report/json_writer.hpp"
#include "report/run_facts.hpp"

namespace vorn_test::detail {
namespace {

// The final return covers a value outside the enum.
std::string_view result_word(Status status) {
  switch (status) {
    case Status::passed: return "ok";
    case Status::failed: return "failed";
    case Status::ignored: return "ignored";
  }
  return "failed";
}

// Tracks the tests selected at run start, those ever started and those now running; process_ended
// uses these to say which tests never started and which were cut off.
class JsonReport final : public Reporter {
 public:
  JsonReport(Console& console, bool show_output) : Reporter(console), show_output_(show_output) {}

  void run_started(const RunStarted& start) override {
    JsonObject event("run_started");
    event.number("test_count", start.test_count).number("filtered_out", start.filtered_out);
    if (start.shuffle_seed) event.number("shuffle_seed", *start.shuffle_seed);
    event.string("timestamp", utc_timestamp(start.wall_clock))
        .string("hostname", host_name());
    write(event.line());
    // Kept in table order, so the not-run events of an early end follow the table.
    for (const SelectedTest& test : start.tests) selected_.push_back(test.entry);
  }

  void test_started(const TestStarted& started) override {
    const TestEntry& entry = *started.entry;
    // running_ shrinks as tests finish, but started_ never does, so a finished test is not later
    // reported as not run.
    running_.push_back(&entry);
    started_.insert(&entry);
    write(JsonObject("test_started").string("name", entry.name).line());
  }

  void test_finished(const TestFinished& finished) override {
    const TestResult& result = finished.record;
    std::erase(running_, result.entry);
    JsonObject event("test_finished");
    event.string("name", result.entry->name)
        .string("result", result_word(result.status))
        .seconds("duration_s", result.duration);
    // Output goes with every failure, and with a pass only under show_output; an ignored test's
    // output is never written.
    const bool show =
        result.status == Status::failed || (show_output_ && result.status == Status::passed);
    // Empty output and an empty message are left out rather than written as empty strings.
    if (show && !result.output.empty()) event.string("output", result.output);
    if (!result.message.empty()) event.string("message", result.message);
    write(event.line());
  }

  void test_running_long(const TestRunningLong& event) override {
    write(JsonObject("test_running_long")
              .string("name", event.entry->name)
              .number("seconds", event.seconds)
              .line());
  }

  void run_finished(const RunFinished& finished) override {
    const Tallies& tallies = finished.tallies;
    const std::chrono::nanoseconds elapsed = finished.elapsed;
    // Each test left in not_run gets its own event before the closing summary.
    for (const TestEntry* entry : tallies.not_run) {
      write(JsonObject("test_not_run")
                .string("name", entry->name)
                .string("message", not_run_reason)
                .line());
    }
    // The result is "ok" only when no test failed; ignored and not-run tests do not change it.
    write(JsonObject("run_finished")
              .string("result", tallies.failed == 0 ? "ok" : "failed")
              .number("passed", tallies.passed)
              .number("failed", tallies.failed)
              .number("ignored", tallies.ignored)
              .number("measured", tallies.measured)
              .number("filtered_out", tallies.filtered_out)
              .number("not_run", tallies.not_run.size())
              .seconds("duration_s", elapsed)
              .line());
  }

  void list(const Selection& selection) override {
    for (const SelectedTest& test : selection.tests) {
      const SourcePosition& at = test.entry->position;
      write(JsonObject("test_listed")
                .string("name", test.entry->name)
                .string("kind", "test")
                .boolean("ignored", test.ignored)
                .string("file", at.file)
                .number("line", at.line)
                .number("column", at.column)
                .number("end_line", at.end_line)
                .number("end_column", at.end_column)
                .line());
    }
    write(JsonObject("list_finished")
              .number("tests", selection.tests.size())
              .number("benchmarks", 0)
              .line());
  }

  // Events of the tests never started, then one per running test (a single
  // one naming the ending when none runs).
  std::string process_ended(const ProcessEnd& end) override {
    // Collected into one string and returned, not written, so the caller decides where the lines
    // go.
    std::string lines;
    const std::string not_started = not_started_message(end);
    for (const TestEntry* entry : selected_) {
      if (started_.contains(entry)) continue;
      lines += JsonObject("test_not_run")
                   .string("name", entry->name)
                   .string("message", not_started)
                   .line();
    }
    // With a signal, the events are run_interrupted and carry the signal's name; otherwise they
    // are run_aborted.
    const std::string_view event = end.signal != 0 ? "run_interrupted" : "run_aborted";
    const std::string message = running_test_message(end);
    for (const TestEntry* entry : running_) {
      JsonObject line(event);
      line.string("name", entry->name).string("message", message);
      if (end.signal != 0) line.string("signal", signal_name(end.signal));
      // The output captured so far may end in the middle of a sequence, so it is repaired before
      // it becomes a JSON string.
      std::string output = running_capture_text(entry->name);
      if (!is_valid_utf8(output)) output = lossy_utf8(output);
      if (!output.empty()) line.string("output", output);
      lines += line.line();
    }
    // With nothing running, a single event carries only the signal or the ending thread.
    if (running_.empty()) {
      JsonObject line(event);
      if (end.signal != 0) {
        line.string("signal", signal_name(end.signal));
      } else {
        line.string("thread", end.thread);
      }
      lines += line.line();
    }
    return lines;
  }

 private:
  bool show_output_;
  std::vector<const TestEntry*> running_;
  // Filled once in run_started and read only by process_ended.
  std::vector<const TestEntry*> selected_;  // in table order
  std::unordered_set<const TestEntry*> started_;
};

}  // namespace

std::unique_ptr<Reporter> make_json_report(const ReportContext& context) {
  // Only show_output is taken from the settings.
  return std::make_unique<JsonReport>(context.console, context.settings.show_output);
}

}  // namespace vorn_test::detail
