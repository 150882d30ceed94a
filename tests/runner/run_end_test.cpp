// A run that a signal or a dying test ends early: the reports, the files
// on disk and the way the process ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/json_lines.hpp"
#include "support/report_checks.hpp"
#include "support/report_dir.hpp"
#include "support/subprocess.hpp"

namespace {

using nlohmann::json;
using test_support::Invocation;
using test_support::read_file;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using test_support::json_lines;

// The events of one kind, as "name" (or "-" for none).
std::vector<std::string> named(const std::vector<json>& events, std::string_view kind) {
  // Names are kept in event order, unsorted, so callers compare the exact sequence; an event
  // without "name" contributes "-".
  std::vector<std::string> names;
  for (const json& event : events) {
    if (event["event"] == kind) names.push_back(event.value("name", "-"));
  }
  return names;
}

// Each test gets its own directory from ReportDir; path() names a file in it and files() lists
// what the run left there.
class RunEnd : public test_support::ReportDir {
 protected:
  // FIXTURE_TABLE chooses which tests the fixture program runs. FIXTURE_STARTED is the marker the
  // waiting test creates. One thread by default keeps tests a, b and c in that order, so exactly
  // one is finished, one running and one not started when the signal lands.
  Invocation fixture(std::string table, std::vector<std::string> args = {"--test-threads=1"}) {
    Invocation invocation{VORN_RUN_END_FIXTURE_EXE, std::move(args)};
    invocation.environment = {{"FIXTURE_TABLE", table},
                              {"FIXTURE_STARTED", path("started")},
                              {"TEST_PREMATURE_EXIT_FILE", path("premature")},
                              {"VORN_TEST_EXPERIMENTAL", "1"}};
    return invocation;
  }

  // Sends each signal in turn, the first once the waiting test has started.
  std::function<void(int)> send_once_started(std::vector<int> signals) {
    // Captures this so path() names the marker in this test's directory.
    return [this, signals](int pid) {
      // If the marker never appears within 20 s, the signals are still sent so the run cannot
      // hang; polling is every 10 ms.
      const auto deadline = Clock::now() + std::chrono::seconds(20);
      while (!fs::exists(path("started")) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      for (int number : signals) {
        ::kill(pid, number);
        // Each signal, the last included, is followed by 300 ms, so a second signal reaches a run
        // that is already handling the first. With an empty list the lambda only waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    };
  }
};

// One place a report can go; `files` also decides which files the run is expected to leave.
struct Destination {
  const char* name;
  std::vector<std::string> args;  // after --test-threads=1
  bool files;                     // report files, else the document on standard output
};

// For the two stdout destinations no report-file variables are set, so only the fixture's own
// files remain on disk.
const Destination destinations[] = {
    {"files", {}, true},
    {"junit_on_stdout", {"-Xexperimental", "--format=junit"}, false},
    {"json_on_stdout", {"-Xexperimental", "--format=json"}, false},
};

// xmllint_complaint returns an empty string for a well-formed document. Expected: 3 tests, a
// passed, b an "interrupted" error that keeps its captured output, c skipped, each at time
// 0.000000. junitparser_cases checks the same document with a second parser and prints one
// "classname name outcome" line per case.
void expect_interrupted_junit(const std::string& xml_path, std::string_view signal) {
  EXPECT_EQ(test_support::xmllint_complaint(xml_path), "");
  const std::string xml = read_file(xml_path);
  EXPECT_THAT(xml, HasSubstr("tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\""));
  EXPECT_THAT(xml,
              HasSubstr("<testcase classname=\"interrupt\" name=\"b_waits\" time=\"0.000000\">\n"
                        "      <error type=\"interrupted\" message=\"interrupted: the run got " +
                        std::string(signal) +
                        " while this test ran\"/>\n"
                        "      <system-out>output before the signal\n</system-out>"));
  EXPECT_THAT(xml, HasSubstr("<testcase classname=\"interrupt\" name=\"c_never_starts\" "
                             "time=\"0.000000\">\n      <skipped message=\"not run: the run got " +
                             std::string(signal) + " before this test started\"/>"));
  const auto cases = test_support::junitparser_cases(xml_path);
  EXPECT_EQ(cases.out,
            "interrupt a_finishes passed\ninterrupt b_waits failed\n"
            "interrupt c_never_starts skipped\n")
      << cases.err;
}

void expect_interrupted_json(const std::string& text, std::string_view signal) {
  // The interrupted test appears only in the final run_interrupted event, never as test_finished,
  // and that event carries the output captured before the signal.
  const auto events = json_lines(text);
  ASSERT_FALSE(events.empty()) << text;
  EXPECT_EQ(named(events, "test_finished"), std::vector<std::string>{"interrupt::a_finishes"});
  EXPECT_EQ(named(events, "test_not_run"), std::vector<std::string>{"interrupt::c_never_starts"});
  const json& last = events.back();
  EXPECT_EQ(last["event"], "run_interrupted");
  EXPECT_EQ(last["name"], "interrupt::b_waits");
  EXPECT_EQ(last["signal"], signal);
  EXPECT_EQ(last["output"], "output before the signal\n");
}

// 2 signals × 3 destinations = 6 runs. The directory is emptied before each run, so files() sees
// only that run's files.
TEST_F(RunEnd, TerminationRequestCompletesEveryReportThenEndsBySignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    for (const Destination& destination : destinations) {
      SCOPED_TRACE(name + " " + destination.name);
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      Invocation invocation = fixture("signal");
      invocation.args.insert(invocation.args.end(), destination.args.begin(),
                             destination.args.end());
      if (destination.files) {
        invocation.environment["VORN_TEST_OUTPUT"] = "json:" + path("r.jsonl");
        invocation.environment["XML_OUTPUT_FILE"] = path("r.xml");
      }
      invocation.meanwhile = send_once_started({signal});
      const auto result = test_support::run(invocation);
      // The process must end by the signal it got, not by an exit status.
      EXPECT_EQ(result.signal, signal) << result.err;
      EXPECT_THAT(result.err, HasSubstr("the run got " + name + ": the reports are completed"));
      if (destination.files) {
        // The marker and "premature" files come from the fixture. The two report files must sit
        // under their final names.
        EXPECT_EQ(files(), (std::vector<std::string>{"premature", "r.jsonl", "r.xml", "started"}));
        expect_interrupted_junit(path("r.xml"), name);
        expect_interrupted_json(read_file(path("r.jsonl")), name);
      } else {
        EXPECT_EQ(files(), (std::vector<std::string>{"premature", "started"}));
        if (std::string_view(destination.name) == "junit_on_stdout") {
          // The checks take a path, so the XML from stdout is written to a file first.
          std::ofstream(path("stdout.xml")) << result.out;
          expect_interrupted_junit(path("stdout.xml"), name);
        } else {
          expect_interrupted_json(result.out, name);
        }
      }
    }
  }
}

// A request that comes before the thread that serves requests has started
// is served where it lands, with the same reports and the same end.
TEST_F(RunEnd, EarlyTerminationRequestIsServedTheSameWay) {
  // No signal is sent from outside; the "signal_at_once" table has the running test request
  // termination itself.
  Invocation invocation =
      fixture("signal_at_once", {"--test-threads=1", "-Xexperimental", "--format=json"});
  const auto result = test_support::run(invocation);
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  EXPECT_THAT(result.err, HasSubstr("the run got SIGTERM: the reports are completed"));
  const auto events = json_lines(result.out);
  ASSERT_FALSE(events.empty()) << result.out;
  EXPECT_EQ(named(events, "test_not_run"), std::vector<std::string>{"early::never_starts"});
  EXPECT_EQ(events.back()["event"], "run_interrupted");
  EXPECT_EQ(events.back()["name"], "early::requests_termination");
  EXPECT_EQ(events.back()["output"], "output before the signal\n");
}

// The signal comes while other tests keep finishing, so the runner is
// writing its reports: every document still ends whole.
TEST_F(RunEnd, TerminationAmongFinishingTestsLeavesWholeDocuments) {
  // Two threads keep tests finishing while the signal arrives, so the signal can land while a
  // report is half written.
  for (const char* format : {"--format=json", "--format=junit"}) {
    SCOPED_TRACE(format);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Invocation invocation =
        fixture("signal_among_many", {"--test-threads=2", "-Xexperimental", format});
    invocation.environment["VORN_TEST_OUTPUT"] = "json:" + path("r.jsonl");
    invocation.environment["XML_OUTPUT_FILE"] = path("r.xml");
    // send_once_started({}) only waits for the marker. After another 500 ms of other tests
    // finishing, a single SIGTERM is sent.
    invocation.meanwhile = [first = send_once_started({})](int pid) {
      first(pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ::kill(pid, SIGTERM);
    };
    const auto result = test_support::run(invocation);
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    // The JUnit file must be well formed whichever format goes to stdout.
    EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
    const std::string stdout_xml = path("stdout.xml");
    std::ofstream(stdout_xml) << result.out;
    // Both the JSON-lines file and stdout are checked. Stdout is XML under --format=junit, so that
    // branch validates the copy written just above.
    for (const std::string& text : {read_file(path("r.jsonl")), result.out}) {
      if (text.starts_with("<?xml")) {
        EXPECT_EQ(test_support::xmllint_complaint(stdout_xml), "");
        EXPECT_THAT(text, HasSubstr("<error type=\"interrupted\""));
        continue;
      }
      const auto events = json_lines(text);
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back()["event"], "run_interrupted");
      EXPECT_THAT(named(events, "run_interrupted"), testing::Contains("busy::a_waits"));
      // Each test is counted exactly once across finished, not-run and interrupted events. The
      // total of 5001 shows none was dropped or reported twice.
      EXPECT_EQ(named(events, "test_finished").size() + named(events, "test_not_run").size() +
                    named(events, "run_interrupted").size(),
                5001u);
    }
  }
}

TEST_F(RunEnd, SecondSignalEndsAtOnce) {
  Invocation invocation = fixture("stalled_ending");
  invocation.environment["XML_OUTPUT_FILE"] = path("r.xml");
  // SIGTERM starts the ending, which this table stalls; SIGINT 300 ms later must end the process
  // at once.
  invocation.meanwhile = send_once_started({SIGTERM, SIGINT});
  const auto started = Clock::now();
  const auto result = test_support::run(invocation);
  EXPECT_EQ(result.signal, SIGINT) << result.err;
  // Under 4 s shows the second signal ended the run, not the 5-second limit on completing the
  // reports.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(4)) << "not the 5 s bound";
}

// Work before the reports that never ends: the process still ends, by its
// own signal, whatever the test did to SIGALRM.
TEST_F(RunEnd, StalledEndingIsBounded) {
  const struct {
    const char* table;
    // With 0 no signal is sent; the test aborts and the run ends by SIGABRT.
    int signal;  // sent; 0: the test aborts
    int ends_by;
  } cases[] = {{"stalled_ending", SIGTERM, SIGTERM}, {"stalled_abort", 0, SIGABRT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Invocation invocation = fixture(c.table);
    invocation.environment["XML_OUTPUT_FILE"] = path("r.xml");
    if (c.signal != 0) invocation.meanwhile = send_once_started({c.signal});
    const auto started = Clock::now();
    const auto result = test_support::run(invocation);
    EXPECT_EQ(result.signal, c.ends_by) << result.err;
    EXPECT_THAT(result.err, HasSubstr("fatal runtime error: the reports were not completed "
                                      "within 5 seconds\n"));
    // 15 s leaves margin over the 5-second limit plus start-up and the marker wait.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
  }
}

TEST_F(RunEnd, AbortReportsTheTestsNeverStartedAndTheDyingTestsOutput) {
  for (const Destination& destination : destinations) {
    SCOPED_TRACE(destination.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Invocation invocation = fixture("abort_first");
    // Report-file variables are set for every destination here. The "files" destination adds no
    // args, so its stdout stays pretty.
    invocation.args.insert(invocation.args.end(), destination.args.begin(), destination.args.end());
    invocation.environment["VORN_TEST_OUTPUT"] = "json:" + path("r.jsonl");
    invocation.environment["XML_OUTPUT_FILE"] = path("r.xml");
    const auto result = test_support::run(invocation);
    EXPECT_EQ(result.signal, SIGABRT) << result.err;
    // For stdout destinations the document on stdout is checked, copied to a file so xmllint can
    // read it.
    const std::string xml_path = destination.files ? path("r.xml") : path("stdout.xml");
    if (!destination.files) std::ofstream(xml_path) << result.out;
    if (destination.files || std::string_view(destination.name) == "junit_on_stdout") {
      EXPECT_EQ(test_support::xmllint_complaint(xml_path), "");
      const std::string xml = read_file(xml_path);
      EXPECT_THAT(xml, HasSubstr("tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\""));
      // The dying test gets a "process_ended" error that names the thread that ended the process
      // and keeps the test's captured output.
      EXPECT_THAT(xml, HasSubstr("<error type=\"process_ended\" message=\"the process ended while "
                                 "this test ran (thread 'abort::b_aborts' ended it)\"/>\n"
                                 "      <system-out>the dying test's output\n</system-out>"));
      EXPECT_THAT(xml, HasSubstr("<skipped message=\"not run: the process ended before this test "
                                 "started (thread 'abort::b_aborts' ended it)\"/>"));
    }
    if (destination.files || std::string_view(destination.name) == "json_on_stdout") {
      const auto events = json_lines(destination.files ? read_file(path("r.jsonl")) : result.out);
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(named(events, "test_not_run"), std::vector<std::string>{"abort::c_never_starts"});
      // The last JSON event is run_aborted, carrying the dying test's output.
      EXPECT_EQ(events.back()["event"], "run_aborted");
      EXPECT_EQ(events.back()["output"], "the dying test's output\n");
    }
  }
}

}  // namespace
