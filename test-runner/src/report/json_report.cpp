// --format json: one JSON object per line.
#include <vector>

#include "report/format_table.hpp"
#include "report/formats.hpp"
#include "report/json_writer.hpp"
#include "report/run_facts.hpp"

namespace vorn_test::detail {
namespace {

std::string_view result_word(Status status) {
  switch (status) {
    case Status::passed: return "ok";
    case Status::failed: return "failed";
    case Status::ignored: return "ignored";
  }
  return "failed";
}

class JsonReport final : public Reporter {
 public:
  JsonReport(Console& console, bool show_output) : Reporter(console), show_output_(show_output) {}

  void run_started(const RunStart& start) override {
    JsonObject event("run_started");
    event.number("test_count", start.test_count).number("filtered_out", start.filtered_out);
    if (start.shuffle_seed) event.number("shuffle_seed", *start.shuffle_seed);
    event.string("timestamp", utc_timestamp(std::chrono::system_clock::now()))
        .string("hostname", host_name());
    write(event.line());
  }

  void test_started(const TestEntry& entry) override {
    running_.push_back(&entry);
    write(JsonObject("test_started").string("name", entry.name).line());
  }

  void test_finished(const TestResult& result) override {
    std::erase(running_, result.entry);
    JsonObject event("test_finished");
    event.string("name", result.entry->name)
        .string("result", result_word(result.status))
        .seconds("duration_s", result.duration);
    const bool show =
        result.status == Status::failed || (show_output_ && result.status == Status::passed);
    if (show && !result.output.empty()) event.string("output", result.output);
    if (!result.message.empty()) event.string("message", result.message);
    write(event.line());
  }

  void test_running_long(const TestEntry& entry, unsigned seconds) override {
    write(JsonObject("test_running_long")
              .string("name", entry.name)
              .number("seconds", seconds)
              .line());
  }

  void run_finished(const Tallies& tallies, std::chrono::nanoseconds elapsed) override {
    for (const TestEntry* entry : tallies.not_run) {
      write(JsonObject("test_not_run")
                .string("name", entry->name)
                .string("message", not_run_reason)
                .line());
    }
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

  std::string process_ended(std::string_view thread) override {
    std::string lines;
    for (const TestEntry* entry : running_) {
      lines += JsonObject("run_aborted")
                   .string("name", entry->name)
                   .string("message", "the process ended while this test ran (thread '" +
                                          std::string(thread) + "' ended it)")
                   .line();
    }
    if (running_.empty()) {
      lines += JsonObject("run_aborted").string("thread", thread).line();
    }
    return lines;
  }

 private:
  bool show_output_;
  std::vector<const TestEntry*> running_;
};

}  // namespace

std::unique_ptr<Reporter> make_json_report(const ReportContext& context) {
  return std::make_unique<JsonReport>(context.console, context.settings.show_output);
}

}  // namespace vorn_test::detail
