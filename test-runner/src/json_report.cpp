// --format json: one JSON object per line.

#include "machine_report.hpp"
#include "markup_text.hpp"

namespace vorn_test::detail {
namespace {

// Maps a status to the JSON "result" word.
std::string_view result_word(Status status) {
  switch (status) {
    case Status::passed: return "ok";
    case Status::failed: return "failed";
    case Status::ignored: return "ignored";
  }
  // Reached only for a value outside the three enumerators.
  return "failed";
}

// Writes each event as soon as it arrives, one JSON object per line, so the output can be read
// while the run is still going.
class JsonReport final : public Reporter {
 public:
  JsonReport(Console& console, bool show_output) : console_(console), show_output_(show_output) {}

  void run_started(const RunStart& start) override {
    std::string line = R"({"event":"run_started","test_count":)" +
                       std::to_string(start.test_count) + R"(,"filtered_out":)" +
                       std::to_string(start.filtered_out);
    // The key is written only when a seed is present.
    if (start.shuffle_seed) line += R"(,"shuffle_seed":)" + std::to_string(*start.shuffle_seed);
    write_line(line + "}");
  }

  void test_started(const TestEntry& entry) override {
    write_line(R"({"event":"test_started","name":)" + json_string(entry.name) + "}");
  }

  void test_finished(const TestResult& result) override {
    std::string line = R"({"event":"test_finished","name":)" + json_string(result.entry->name) +
                       R"(,"result":")" + std::string(result_word(result.status)) +
                       R"(","duration_s":)" + seconds_text(result.duration, 6);
    // A failed test always includes its output. A passed test includes it only with show_output.
    // An ignored test never does.
    const bool show =
        result.status == Status::failed || (show_output_ && result.status == Status::passed);
    if (show && !result.output.empty()) line += R"(,"output":)" + json_string(result.output);
    // The message is written for any status whenever it is non-empty.
    if (!result.message.empty()) line += R"(,"message":)" + json_string(result.message);
    write_line(line + "}");
  }

  void test_running_long(const TestEntry& entry, unsigned seconds) override {
    write_line(R"({"event":"test_running_long","name":)" + json_string(entry.name) +
               R"(,"seconds":)" + std::to_string(seconds) + "}");
  }

  void run_finished(const Tallies& tallies, std::chrono::nanoseconds elapsed) override {
    // The run's result is "ok" exactly when no test failed.
    write_line(std::string(R"({"event":"run_finished","result":")") +
               (tallies.failed == 0 ? "ok" : "failed") + R"(","passed":)" +
               std::to_string(tallies.passed) + R"(,"failed":)" + std::to_string(tallies.failed) +
               R"(,"ignored":)" + std::to_string(tallies.ignored) + R"(,"measured":)" +
               std::to_string(tallies.measured) + R"(,"filtered_out":)" +
               std::to_string(tallies.filtered_out) + R"(,"duration_s":)" +
               seconds_text(elapsed, 6) + "}");
  }

 private:
  void write_line(const std::string& line) {
    console_.write(line);
    console_.write("\n");
  }

  Console& console_;
  bool show_output_;
};

}  // namespace

std::unique_ptr<Reporter> make_json_report(Console& console, bool show_output) {
  return std::make_unique<JsonReport>(console, show_output);
}

// Writes one line per selected test, with its source span, and then a summary line. Benchmarks
// always count as 0.
void write_json_list(const Selection& selection, Console& console) {
  for (const SelectedTest& test : selection.tests) {
    const SourcePosition& at = test.entry->position;
    console.write(R"({"event":"test_listed","name":)" + json_string(test.entry->name) +
                  R"(,"kind":"test","ignored":)" + (test.ignored ? "true" : "false") +
                  R"(,"file":)" + json_string(at.file) + R"(,"line":)" + std::to_string(at.line) +
                  R"(,"column":)" + std::to_string(at.column) + R"(,"end_line":)" +
                  std::to_string(at.end_line) + R"(,"end_column":)" +
                  std::to_string(at.end_column) + "}\n");
  }
  console.write(R"({"event":"list_finished","tests":)" + std::to_string(selection.tests.size()) +
                R"(,"benchmarks":0})" + "\n");
}

}  // namespace vorn_test::detail
