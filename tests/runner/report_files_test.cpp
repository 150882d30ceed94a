// Report files beside the console report: VORN_TEST_OUTPUT and
// XML_OUTPUT_FILE.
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

using ReportFiles = ReportDir;

// Two reports are given in one comma-separated VORN_TEST_OUTPUT value, each as FORMAT:PATH. The
// console report is unchanged at 4 passed and 1 failed. The XML must validate. The JSON file must
// start with run_started and end with run_finished counting the one failure.
TEST_F(ReportFiles, JunitAndJsonGoBesideTheConsoleReport) {
  const std::string outputs = "junit:" + path("r.xml") + ",json:" + path("r.jsonl");
  auto result = run_in_process(table, {"--test-threads=3"}, {{"VORN_TEST_OUTPUT", outputs}});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("test result: FAILED. 4 passed; 1 failed;"));
  EXPECT_EQ(files(), (std::vector<std::string>{"r.jsonl", "r.xml"})) << "no temporary left";
  EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
  const auto events = json_lines(read_file(path("r.jsonl")));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event"], "run_started");
  EXPECT_EQ(events.back()["event"], "run_finished");
  EXPECT_EQ(events.back()["failed"], 1);
}

TEST_F(ReportFiles, BadPathsAreRefusedBeforeAnyTestRuns) {
  // A path in a missing directory, the directory itself, and the directory with a trailing slash
  // each fail to open. Each must give status 101, an error quoting the OS error, and nothing on
  // standard output.
  for (const std::string& target : {path("missing/r.xml"), dir_.string(), path("") + "/"}) {
    auto result = run_in_process(table, {}, {{"VORN_TEST_OUTPUT", "junit:" + target}});
    EXPECT_EQ(result.status, 101) << target;
    EXPECT_THAT(result.err,
                StartsWith("error: cannot create the report file `" + target + "`: Os {"));
    EXPECT_EQ(result.out, "") << "no test ran";
  }
}

TEST_F(ReportFiles, BadSpecificationsAreRefused) {
  // Malformed values (no colon, empty path, empty format, trailing comma) get the FORMAT:PATH
  // message. Unknown formats get a different message. Every case is refused before any test runs.
  const std::pair<std::string, std::string> cases[] = {
      {"junit", "thread 'main' failed:\nVORN_TEST_OUTPUT is `junit`, should be FORMAT:PATH"},
      {"junit:", "VORN_TEST_OUTPUT is `junit:`"},
      {":x.xml", "VORN_TEST_OUTPUT is `:x.xml`"},
      {"junit:a.xml,", "VORN_TEST_OUTPUT is `junit:a.xml,`"},
      {"pretty:a.txt", "error: the report file format `pretty` of VORN_TEST_OUTPUT is not one of"},
      {"xml:a.xml", "error: the report file format `xml` of VORN_TEST_OUTPUT"},
  };
  for (const auto& [value, message] : cases) {
    auto result = run_in_process(table, {}, {{"VORN_TEST_OUTPUT", value}});
    EXPECT_EQ(result.status, 101) << value;
    EXPECT_THAT(result.err, HasSubstr(message)) << value;
    EXPECT_EQ(result.out, "") << value;
  }
  // No refused value may have created a file in the directory.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(ReportFiles, XmlOutputFileGetsTheJunitReport) {
  // XML_OUTPUT_FILE alone produces a JUnit report. Skipping the tests that match "fails" makes the
  // run exit 0, and the passing suite test must appear in the file.
  auto result = run_in_process(table, {"--skip", "fails"}, {{"XML_OUTPUT_FILE", path("test.xml")}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(read_file(path("test.xml")),
              HasSubstr("<testcase classname=\"suite\" name=\"a_passes\""));
}

}  // namespace
