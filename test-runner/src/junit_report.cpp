// --format junit: one XML document when the run ends.
#include <vector>

#include "machine_report.hpp"
#include "markup_text.hpp"

namespace vorn_test::detail {
namespace {

class JunitReport final : public Reporter {
 public:
  JunitReport(Console& console, std::string suite_name)
      : console_(console), suite_name_(std::move(suite_name)) {}

  void run_started(const RunStart&) override {}
  void test_started(const TestEntry&) override {}
  void test_running_long(const TestEntry&, unsigned) override {}

  void test_finished(const TestResult& result) override { cases_ += testcase(result); }

  void run_finished(const Tallies& tallies, std::chrono::nanoseconds elapsed) override {
    const std::string name = xml_text(suite_name_, true);
    const std::string tests = std::to_string(tallies.passed + tallies.failed + tallies.ignored);
    const std::string failures = std::to_string(tallies.failed);
    const std::string time = seconds_text(elapsed, 3);
    console_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    console_.write("<testsuites name=\"" + name + "\" tests=\"" + tests + "\" failures=\"" +
                   failures + "\" errors=\"0\" time=\"" + time + "\">\n");
    console_.write("  <testsuite name=\"" + name + "\" tests=\"" + tests + "\" failures=\"" +
                   failures + "\" errors=\"0\" skipped=\"" + std::to_string(tallies.ignored) +
                   "\" time=\"" + time + "\">\n");
    console_.write(cases_);
    console_.write("  </testsuite>\n</testsuites>\n");
  }

 private:
  static std::string testcase(const TestResult& result) {
    const std::string_view full = result.entry->name;
    const auto split = full.rfind("::");
    const std::string_view classname = split == std::string_view::npos ? "" : full.substr(0, split);
    const std::string_view name = split == std::string_view::npos ? full : full.substr(split + 2);
    std::string out = "    <testcase classname=\"" + xml_text(classname, true) + "\" name=\"" +
                      xml_text(name, true) + "\" time=\"" + seconds_text(result.duration, 3) + "\"";
    std::string children;
    if (result.status == Status::failed) {
      children += "      <failure type=\"failure\" message=\"" + xml_text(result.message, true) +
                  "\">" + xml_text(result.output, false) + "</failure>\n";
    } else if (result.status == Status::ignored) {
      children += result.message.empty()
                      ? "      <skipped/>\n"
                      : "      <skipped message=\"" + xml_text(result.message, true) + "\"/>\n";
    }
    if (!result.output.empty()) {
      children += "      <system-out>" + xml_text(result.output, false) + "</system-out>\n";
    }
    if (children.empty()) return out + "/>\n";
    return out + ">\n" + children + "    </testcase>\n";
  }

  Console& console_;
  std::string suite_name_;
  std::string cases_;
};

}  // namespace

std::unique_ptr<Reporter> make_junit_report(Console& console, std::string suite_name) {
  return std::make_unique<JunitReport>(console, std::move(suite_name));
}

}  // namespace vorn_test::detail
