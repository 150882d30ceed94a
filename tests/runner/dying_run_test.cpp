// A process that dies still leaves report files that name the test.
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
#include "support/subprocess.hpp"
#include "vorn_test/check.hpp"

namespace {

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

// A process that dies still leaves documents that name the test.
class DyingRun : public ReportDir, public testing::WithParamInterface<const char*> {};

// Each fixture table ends its process with SIGABRT while a test runs. The run must still leave
// exactly the premature-exit file and both reports, and the JUnit file must pass xmllint and parse
// as a failure. The XML must hold a process_ended error naming the ending thread, and the last
// JSON event must be run_aborted, naming a test of that table.
TEST_P(DyingRun, LeavesValidFilesNamingTheTest) {
  const std::string table_name = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Sanitizer builds handle the stack overflow themselves, so that table is skipped there.
  if (table_name == "overflow") GTEST_SKIP() << "the sanitizer reports overflows itself";
#endif
  auto result =
      run({VORN_FIXTURE_EXE,
           {"--test-threads=1"},
           {{"FIXTURE_TABLE", table_name},
            {"TEST_PREMATURE_EXIT_FILE", path("premature")},
            {"VORN_TEST_OUTPUT", "junit:" + path("r.xml") + ",json:" + path("r.jsonl")}}});
  EXPECT_EQ(result.signal, SIGABRT) << result.err;
  // No other file may appear in the report directory, such as a temporary or partial report.
  EXPECT_EQ(files(), (std::vector<std::string>{"premature", "r.jsonl", "r.xml"}));
  EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
  const auto cases = test_support::junitparser_cases(path("r.xml"));
  EXPECT_THAT(cases.out, HasSubstr(" failed\n")) << cases.err;
  const std::string xml = read_file(path("r.xml"));
  EXPECT_THAT(xml, testing::ContainsRegex("<error type=\"process_ended\" message=\"the process "
                                          "ended while this test ran \\(thread '" +
                                          table_name + "::[a-z_]+' ended it\\)\"/>"));
  const auto events = json_lines(read_file(path("r.jsonl")));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "run_aborted");
  EXPECT_THAT(events.back()["name"].get<std::string>(), StartsWith(table_name + "::"));
}

// Each value is both the FIXTURE_TABLE name and the prefix of its tests' names.
INSTANTIATE_TEST_SUITE_P(Deaths, DyingRun, testing::Values("abort", "terminate", "overflow"));

}  // namespace
