// --format junit: one XML document when the run ends.
#include "format_table.hpp"
#include "xml_writer.hpp"

namespace vorn_test::detail {
namespace {

// Buffers one testcase element per finished test in cases_ and writes the whole document only in
// run_finished, so nothing is output before the run ends.
class JunitReport final : public Reporter {
 public:
  JunitReport(Console& console, std::string suite_name)
      : Reporter(console), suite_name_(std::move(suite_name)) {}

  void test_finished(const TestResult& result) override { write_testcase(result); }

  void run_finished(const Tallies& tallies, std::chrono::nanoseconds elapsed) override {
    // Measured and filtered-out counts are not included in the tests attribute.
    const std::string tests = std::to_string(tallies.passed + tallies.failed + tallies.ignored);
    const std::string failures = std::to_string(tallies.failed);
    const std::string time = seconds_text(elapsed, 3);
    XmlWriter document;
    document.declaration()
        .open("testsuites")
        .attribute("name", suite_name_)
        .attribute("tests", tests)
        .attribute("failures", failures)
        .attribute("errors", "0")
        .attribute("time", time)
        .open("testsuite")
        .attribute("name", suite_name_)
        .attribute("tests", tests)
        .attribute("failures", failures)
        .attribute("errors", "0")
        .attribute("skipped", std::to_string(tallies.ignored))
        .attribute("time", time)
        .append(cases_)
        .close()
        .close();
    write(document.document());
  }

 private:
  // The name is split at its last "::". "a::b::c" gives classname "a::b" and name "c". A name with
  // no "::" gets an empty classname.
  void write_testcase(const TestResult& result) {
    const std::string_view full = result.entry->name;
    const auto split = full.rfind("::");
    const std::string_view classname = split == std::string_view::npos ? "" : full.substr(0, split);
    const std::string_view name = split == std::string_view::npos ? full : full.substr(split + 2);
    cases_.open("testcase")
        .attribute("classname", classname)
        .attribute("name", name)
        .attribute("time", seconds_text(result.duration, 3));
    if (result.status == Status::failed) {
      cases_.open("failure")
          .attribute("type", "failure")
          .attribute("message", result.message)
          .text(result.output)
          .close();
    } else if (result.status == Status::ignored) {
      cases_.open("skipped");
      if (!result.message.empty()) cases_.attribute("message", result.message);
      cases_.close();
    }
    // Written for every status. A failed test's output therefore appears both in failure and in
    // system-out.
    if (!result.output.empty()) cases_.open("system-out").text(result.output).close();
    cases_.close();
  }

  std::string suite_name_;
  XmlWriter cases_{2};
};

}  // namespace

std::unique_ptr<Reporter> make_junit_report(const ReportContext& context) {
  return std::make_unique<JunitReport>(context.console, std::string(context.suite_name));
}

}  // namespace vorn_test::detail
