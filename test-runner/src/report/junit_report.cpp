// --format junit: one XML document when the run ends, its test cases in
// table order.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "run/running_tests.hpp"
#include "platform/utf8.hpp"
#include "report/early_end_text.hpp"
#include "report/format_table.hpp"
#include "report/formats.hpp"
#include "report/run_facts.hpp"
#include "report/xml_writer.hpp"

namespace vorn_test::detail {
namespace {

// Tallies of the cases added so far; every path that adds a case raises exactly one of these, so
// tests() equals the number of testcase elements in the document.
struct Counts {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t errors = 0;
  std::size_t skipped = 0;

  std::size_t tests() const { return passed + failed + errors + skipped; }
};

// Collects one testcase element per test as events arrive and writes nothing until the run ends,
// when the whole document goes out at once; process_ended builds the same document early, turning
// running tests into errors and unstarted ones into skips.
class JunitReport final : public Reporter {
 public:
  JunitReport(Console& console, std::string suite_name, bool show_output)
      : Reporter(console), suite_name_(std::move(suite_name)), show_output_(show_output) {}

  void run_started(const RunStarted& start) override {
    timestamp_ = utc_timestamp(start.wall_clock);
    hostname_ = host_name();
    started_ = start.at;
    // Each entry's index in the table, used later to sort cases back into table order whatever
    // order they finish in.
    for (std::size_t i = 0; i < start.tests.size(); ++i) positions_[start.tests[i].entry] = i;
    selected_.assign(start.tests.begin(), start.tests.end());
  }

  void test_started(const TestStarted& started) override { running_.push_back(started.entry); }

  void test_finished(const TestFinished& finished) override {
    const TestResult& result = finished.record;
    // Removing the entry here keeps a finished test from being reported again as interrupted by
    // process_ended.
    std::erase(running_, result.entry);
    // The testcase element is left open so the failure, skipped and system-out children go inside
    // it; the final close ends it.
    XmlWriter xml = open_testcase(*result.entry, result.duration);
    if (result.status == Status::failed) {
      ++counts_.failed;
      xml.open("failure")
          .attribute("type", "failure")
          .attribute("message", result.message)
          .text(result.output)
          .close();
    } else if (result.status == Status::ignored) {
      ++counts_.skipped;
      xml.open("skipped");
      if (!result.message.empty()) xml.attribute("message", result.message);
      xml.close();
    } else {
      ++counts_.passed;
    }
    // A failure always carries its output; other results carry it only when show_output was
    // requested.
    const bool show = result.status == Status::failed || show_output_;
    if (show && !result.output.empty()) xml.open("system-out").text(result.output).close();
    xml.close();
    // Stored, not written: nothing reaches the console until document() is called.
    add_case(*result.entry, std::move(xml));
  }

  void run_finished(const RunFinished& finished) override {
    // Tests the tallies list as not run get a skipped case with a zero duration and the fixed
    // not_run_reason message.
    for (const TestEntry* entry : finished.tallies.not_run) {
      ++counts_.skipped;
      XmlWriter xml = open_testcase(*entry, {});
      xml.open("skipped").attribute("message", not_run_reason).close();
      xml.close();
      add_case(*entry, std::move(xml));
    }
    write(document(finished.elapsed));
  }

  std::string process_ended(const ProcessEnd& end) override {
    // One message is shared by every test still running when the process ends.
    const std::string message = running_test_message(end);
    for (const TestEntry* entry : running_) {
      ++counts_.errors;
      XmlWriter xml = open_testcase(*entry, {});
      xml.open("error")
          .attribute("type", running_test_kind(end))
          .attribute("message", message)
          .close();
      // The output captured so far for the interrupted test, made valid UTF-8 before it goes into
      // system-out.
      std::string output = running_capture_text(entry->name);
      if (!is_valid_utf8(output)) output = lossy_utf8(output);
      if (!output.empty()) xml.open("system-out").text(output).close();
      xml.close();
      add_case(*entry, std::move(xml));
    }
    // With running_ cleared and each running test already given a case, add_not_started then fills
    // in only the selected tests that never produced one.
    running_.clear();
    add_not_started(not_started_message(end));
    // No RunFinished exists here, so the elapsed time is measured from the steady clock reading
    // saved at run_started.
    return document(std::chrono::steady_clock::now() - started_);
  }

 private:
  // A finished testcase element with its sort key: table position first, then order of arrival.
  struct Case {
    std::size_t position;  // in the table; past its end for an unknown entry
    std::size_t arrival;   // keeps unknown entries in the order they came
    XmlWriter xml;
  };

  // The selected tests that have no case yet, as not run.
  void add_not_started(const std::string& message) {
    // Marks the table positions that already have a case; unknown entries sit past the table's end
    // and are skipped by the bounds check.
    std::vector<bool> reported(selected_.size(), false);
    for (const Case& c : cases_) {
      if (c.position < reported.size()) reported[c.position] = true;
    }
    for (std::size_t i = 0; i < selected_.size(); ++i) {
      if (reported[i]) continue;
      ++counts_.skipped;
      XmlWriter xml = open_testcase(*selected_[i].entry, {});
      xml.open("skipped").attribute("message", message).close();
      xml.close();
      add_case(*selected_[i].entry, std::move(xml));
    }
  }

  // The classname is the part before the last "::" and the name the part after it, so
  // "net::tcp::connect" gives classname "net::tcp" and name "connect"; a name without "::" takes
  // the suite name as classname.
  XmlWriter open_testcase(const TestEntry& entry, std::chrono::nanoseconds duration) const {
    const std::string_view full = entry.name;
    const auto split = full.rfind("::");
    const bool nested = split != std::string_view::npos;
    XmlWriter xml(2);
    xml.open("testcase")
        .attribute("classname", nested ? full.substr(0, split) : std::string_view(suite_name_))
        .attribute("name", nested ? full.substr(split + 2) : full)
        .attribute("time", seconds_text(duration, 6));
    return xml;
  }

  // An entry missing from the table gets positions_.size(), one past the last index: with three
  // table entries at 0 to 2, it gets 3 and sorts after all of them.
  void add_case(const TestEntry& entry, XmlWriter xml) {
    const auto found = positions_.find(&entry);
    cases_.push_back({found == positions_.end() ? positions_.size() : found->second, cases_.size(),
                      std::move(xml)});
  }

  // Arrival is cases_.size() at insertion, so no two cases share a (position, arrival) pair and
  // std::sort gives one fixed order with no need for stability.
  std::string document(std::chrono::nanoseconds elapsed) {
    // std::sort, not stable_sort: libstdc++ 12's temporary buffer is
    // deprecated under C++23 for clang.
    std::sort(cases_.begin(), cases_.end(), [](const Case& a, const Case& b) {
      return std::pair(a.position, a.arrival) < std::pair(b.position, b.arrival);
    });
    XmlWriter body(2);
    for (const Case& c : cases_) body.append(c.xml);
    // The document holds a single suite, so testsuites and testsuite carry the same totals; only
    // testsuite adds skipped, timestamp and hostname.
    const std::string tests = std::to_string(counts_.tests());
    const std::string failures = std::to_string(counts_.failed);
    const std::string errors = std::to_string(counts_.errors);
    const std::string time = seconds_text(elapsed, 6);
    XmlWriter xml;
    xml.declaration()
        .open("testsuites")
        .attribute("name", suite_name_)
        .attribute("tests", tests)
        .attribute("failures", failures)
        .attribute("errors", errors)
        .attribute("time", time)
        .open("testsuite")
        .attribute("name", suite_name_)
        .attribute("tests", tests)
        .attribute("failures", failures)
        .attribute("errors", errors)
        .attribute("skipped", std::to_string(counts_.skipped))
        .attribute("time", time)
        .attribute("timestamp", timestamp_)
        .attribute("hostname", hostname_)
        .append(body)
        .close()
        .close();
    return xml.document();
  }

  std::string suite_name_;
  bool show_output_;
  std::string timestamp_;
  std::string hostname_;
  std::chrono::steady_clock::time_point started_;
  std::unordered_map<const TestEntry*, std::size_t> positions_;
  std::vector<SelectedTest> selected_;  // in table order
  std::vector<const TestEntry*> running_;
  std::vector<Case> cases_;
  Counts counts_;
};

}  // namespace

std::unique_ptr<Reporter> make_junit_report(const ReportContext& context) {
  return std::make_unique<JunitReport>(context.console, std::string(context.suite_name),
                                       context.settings.show_output);
}

}  // namespace vorn_test::detail
