// --format junit and JUnit report files: valid against the schema, cases in
// table order, output and tests kept from starting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/json_lines.hpp"
#include "support/report_checks.hpp"
#include "support/report_dir.hpp"
#include "support/report_table.hpp"
#include "support/subprocess.hpp"
#include "vorn_test/check.hpp"

namespace {

using namespace test_support::report_table;

using nlohmann::json;
using test_support::read_file;
using test_support::run;
using test_support::run_in_process;
using testing::HasSubstr;
using testing::StartsWith;
using vorn_test::TestEntry;
namespace fs = std::filesystem;

using test_support::json_lines;
using test_support::ReportDir;

constexpr std::string_view file = "tests/runner/junit_report_test.cpp";

void prints_awkward() {
  std::cout << "ctl\x01 amp& lt< quote\" bad\xff nonchar\xef\xbf\xbe tab\t\n";
  vorn_test::check(false, "fails <here> & \"there\"");
}

constexpr TestEntry ok_entry = test_support::make_entry("suite::passes", &run<nothing>, file);
constexpr TestEntry awkward =
    test_support::make_entry("suite::awkward", &run<prints_awkward>, file);
constexpr TestEntry ignored =
    test_support::make_entry("suite::ignored", &run<nothing>, file, {true, "not today"});
// A name without "::"; the report must still give it the class "runner", never an empty one.
constexpr TestEntry no_namespace = test_support::make_entry("plain", &run<nothing>, file);

const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};

// The test cases of a JUnit file after a run with the given arguments.
class JunitReport : public ReportDir {
 protected:
  // Runs the tests in process with VORN_TEST_OUTPUT sending a JUnit file into the fixture's
  // directory, checks it with xmllint_complaint and returns its text. tests defaults to the shared
  // table.
  std::string report(std::vector<const char*> args,
                     const std::vector<const TestEntry*>& tests = table) {
    run_in_process(tests, args, {{"VORN_TEST_OUTPUT", "junit:" + path("r.xml")}});
    const std::string xml = read_file(path("r.xml"));
    EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "") << xml;
    return xml;
  }
};

std::string validate_junit(const std::string& document) {
  // The process id in the name keeps concurrent test processes from writing the same temporary
  // file. The file is removed whatever xmllint reports.
  const std::string path = testing::TempDir() + "vorn-junit-" + std::to_string(::getpid()) + ".xml";
  std::ofstream(path) << document;
  auto result = run({"/usr/bin/xmllint",
                     {"--noout", "--schema",
                      std::string(VORN_SOURCE_DIR) + "/tests/fixtures/junit-10.xsd", path}});
  std::remove(path.c_str());
  // Empty on success, so callers compare with "" and print xmllint's complaint otherwise.
  return result.status == 0 ? "" : result.err;
}

TEST_F(JunitReport, ValidatesAgainstTheSchemaWithAwkwardText) {
  // Four entries on one thread give one failure, one skipped and two passes. The document must
  // still validate against the JUnit schema despite the awkward output.
  auto result = run_in_process({&awkward, &ignored, &ok_entry, &no_namespace},
                               {"-Xexperimental", "--format=junit", "--test-threads=1"}, unlocked);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(validate_junit(result.out), "") << result.out;
  EXPECT_THAT(result.out, HasSubstr("<testsuite name=\"runner\" tests=\"4\" failures=\"1\" "
                                    "errors=\"0\" skipped=\"1\" time=\""));
  // A namespaced name splits into classname and name; plain falls back to the classname runner.
  EXPECT_THAT(result.out, testing::Not(HasSubstr("classname=\"\"")));
  // Times in seconds with microseconds, as fast tests need.
  EXPECT_THAT(result.out, testing::ContainsRegex("<testcase classname=\"suite\" name=\"passes\" "
                                                 "time=\"0\\.[0-9]{6}\"/>"));
  EXPECT_THAT(result.out, testing::ContainsRegex("<testsuites [^>]* time=\"[0-9]+\\.[0-9]{6}\">"));
  EXPECT_THAT(result.out, HasSubstr("<testcase classname=\"runner\" name=\"plain\""));
  EXPECT_THAT(result.out, HasSubstr("<skipped message=\"not today\"/>"));
  // In the message attribute, <, >, & and quotes become entities. In the output text only & and <
  // do, while the control byte and both odd byte sequences become replacement characters.
  EXPECT_THAT(result.out, HasSubstr("<failure type=\"failure\" message=\"check failed: fails "
                                    "&lt;here&gt; &amp; &quot;there&quot;\">"));
  EXPECT_THAT(result.out, HasSubstr("ctl\xef\xbf\xbd amp&amp; lt&lt; quote\" bad\xef\xbf\xbd "
                                    "nonchar\xef\xbf\xbd tab\t\n"));
}

TEST_F(JunitReport, EmptyRunIsValidToo) {
  // No tests at all must still give status 0 and a document the schema accepts.
  auto result = run_in_process({}, {"-Xexperimental", "--format=junit"}, unlocked);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(validate_junit(result.out), "") << result.out;
}

TEST_F(JunitReport, CasesFollowTheTableWhateverTheThreads) {
  // For two and five threads, cases must appear in table order: each name's first position in the
  // XML is collected and must be ascending. "plain" is quoted so it is matched as a whole
  // attribute value.
  const std::string serial = report({"--test-threads=1"});
  for (const char* threads : {"--test-threads=2", "--test-threads=5"}) {
    const std::string parallel = report({threads});
    std::vector<std::size_t> at;
    for (const char* name : {"a_passes", "b_sleeps", "c_prints", "d_fails", "\"plain\""}) {
      at.push_back(parallel.find(name));
      EXPECT_NE(at.back(), std::string::npos) << name;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << parallel;
  }
}

TEST_F(JunitReport, SuiteHasTimestampAndHostAndEveryCaseAClass) {
  // The testsuite element must carry a timestamp ending in Z and a nonempty hostname, and no case
  // may have an empty classname.
  const std::string xml = report({});
  EXPECT_THAT(xml, testing::ContainsRegex(
                       "<testsuite [^>]* timestamp=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:"
                       "[0-9]{2}Z\" hostname=\"[^\"]+\">"));
  EXPECT_THAT(xml, HasSubstr("<testcase classname=\"runner\" name=\"plain\""));
  EXPECT_THAT(xml, testing::Not(HasSubstr("classname=\"\"")));
}

TEST_F(JunitReport, PassingOutputOnlyWithShowOutput) {
  EXPECT_THAT(report({}), testing::Not(HasSubstr("said by a passing test")));
  // The passing entry's output appears in system-out only when --show-output is given.
  EXPECT_THAT(report({"--show-output"}), HasSubstr("<system-out>said by a passing test\n"));
}

TEST_F(JunitReport, FailFastReportsTheTestsItKeptFromStarting) {
  // Order d_fails, a_passes, c_prints on one thread with --fail-fast: d fails first and the other
  // two never start. One comma-separated VORN_TEST_OUTPUT asks for both a JUnit and a JSON report.
  const std::vector<const TestEntry*> tests{&d_fails, &a_passes, &c_prints};
  run_in_process(tests, {"-Xexperimental", "--fail-fast", "--test-threads=1"},
                 {{"VORN_TEST_EXPERIMENTAL", "1"},
                  {"VORN_TEST_OUTPUT", "junit:" + path("r.xml") + ",json:" + path("r.jsonl")}});
  const std::string xml = read_file(path("r.xml"));
  EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
  // Tests kept from starting count as skipped, 2 of 3. Each has time 0.000000 and a skipped
  // message naming --fail-fast.
  EXPECT_THAT(xml, HasSubstr("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"2\""));
  EXPECT_THAT(xml, HasSubstr("<testcase classname=\"suite\" name=\"a_passes\" time=\"0.000000\">\n"
                             "      <skipped message=\"not run: --fail-fast stopped the run after "
                             "a failure\"/>"));
  std::vector<std::string> not_run;
  // The JSON report gives each of them a test_not_run event, in table order, and its run_finished
  // event counts not_run as 2.
  for (const json& event : json_lines(read_file(path("r.jsonl")))) {
    if (event["event"] == "test_not_run") not_run.push_back(event["name"]);
    if (event["event"] == "run_finished") {
      EXPECT_EQ(event["not_run"], 2);
    }
  }
  EXPECT_EQ(not_run, (std::vector<std::string>{"suite::a_passes", "suite::c_prints"}));
}

}  // namespace
