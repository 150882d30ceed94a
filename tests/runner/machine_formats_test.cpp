// The machine formats on standard output: they need capture, and output that
// passes the capture leaves every document valid.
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

using MachineFormats = ReportDir;

// Both machine formats write their document to standard output, so the runner must refuse them
// when capture is off, whether by --no-capture or by VORN_TEST_NOCAPTURE. When capture is on, the
// fixture's printing tests must not corrupt either document. The stdout document and the two
// report files named in VORN_TEST_OUTPUT are each checked with external tools: xmllint,
// junitparser and jq.
TEST_F(MachineFormats, OnStandardOutputNeedCapture) {
  const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};
  for (const char* format : {"--format=json", "--format=junit"}) {
    auto flag = run_in_process(table, {"-Xexperimental", format, "--no-capture"}, unlocked);
    EXPECT_EQ(flag.status, 101);
    // format + 9 skips the nine characters of "--format=", so "--format=json" yields "json" in the
    // expected message.
    EXPECT_THAT(flag.err, StartsWith(std::string("error: --format ") + (format + 9) +
                                     " needs captured output"));
    EXPECT_EQ(flag.out, "");
    auto env = unlocked;
    // The environment variable must be refused just like the flag.
    env["VORN_TEST_NOCAPTURE"] = "1";
    EXPECT_EQ(run_in_process(table, {"-Xexperimental", format}, env).status, 101);
  }
}

// The fixture's tests print through printf and from a plain std::thread.
TEST_F(MachineFormats, LeavesEveryDocumentValid) {
  // VORN_TEST_OUTPUT takes comma-separated kind:path pairs, so each run also writes a JUnit file
  // and a JSON Lines file alongside the format chosen for standard output.
  const std::string files_spec = "junit:" + path("r.xml") + ",json:" + path("r.jsonl");
  for (const char* format : {"junit", "json"}) {
    auto result = run({VORN_FIXTURE_EXE,
                       {"-Xexperimental", std::string("--format=") + format},
                       {{"FIXTURE_TABLE", "printing"},
                        {"VORN_TEST_EXPERIMENTAL", "1"},
                        {"VORN_TEST_OUTPUT", files_spec}}});
    // Status 101 comes from then_fails, one of the three printing tests.
    EXPECT_EQ(result.status, 101) << result.err;
    // The fixture prints text that looks like markup, so finding it on standard error shows it
    // stayed out of the documents.
    EXPECT_THAT(result.err, HasSubstr("printf <b>")) << "printed text goes to standard error";
    EXPECT_THAT(result.err, HasSubstr("plain thread </testsuite>"));
    // Standard output is saved under the format's own name so that the external tools can check it
    // as a file.
    std::ofstream(path(format)) << result.out;
    if (std::string_view(format) == "junit") {
      EXPECT_EQ(test_support::xmllint_complaint(path(format)), "") << result.out;
    } else {
      const auto counted = test_support::jq_event_count(path(format));
      EXPECT_EQ(counted.status, 0) << counted.err << result.out;
      // Three tests give 8 events: run_started, a started and a finished event for each test, and
      // run_finished.
      EXPECT_EQ(counted.out, "8\n");
    }
    // The files named in VORN_TEST_OUTPUT are checked on every pass, whichever format went to
    // standard output.
    EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
    const auto cases = test_support::junitparser_cases(path("r.xml"));
    EXPECT_EQ(cases.status, 0) << cases.err;
    EXPECT_EQ(cases.out,
              "printing from_plain_thread passed\nprinting through_printf passed\n"
              "printing then_fails failed\n");
    const auto counted = test_support::jq_event_count(path("r.jsonl"));
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(counted.out, "8\n");
  }
}

}  // namespace
