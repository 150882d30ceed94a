// Where the report files and marker files go: special files written in
// place, replaced files keeping their mode, any name the directory takes,
// one file per report, and paths that test code cannot move.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/report_checks.hpp"
#include "support/report_dir.hpp"
#include "support/subprocess.hpp"

namespace {

using test_support::read_file;
using test_support::run;
using test_support::run_in_process;
using testing::HasSubstr;
using testing::StartsWith;
using vorn_test::TestEntry;
namespace fs = std::filesystem;

// The source path recorded in the two entries below.
constexpr std::string_view file = "tests/runner/report_path_test.cpp";

void nothing() {}
// Printing gives the table a passing test with captured output.
void prints() { std::cout << "said by a passing test\n"; }

constexpr TestEntry a_passes = test_support::make_entry("paths::a_passes", &run<nothing>, file);
constexpr TestEntry b_prints = test_support::make_entry("paths::b_prints", &run<prints>, file);
// The table the in-process runs below use, in the order a_passes then b_prints.
const std::vector<const TestEntry*> table{&a_passes, &b_prints};

using ReportPaths = test_support::ReportDir;

// A FIFO holds its writer until a reader opens it, so the reader thread starts before the run. The
// runner must write into the FIFO in place instead of replacing it, and must leave no temporary
// file beside it.
TEST_F(ReportPaths, FifoIsWrittenInPlaceForItsReader) {
  ASSERT_EQ(::mkfifo(path("r.xml").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return read_file(path("r.xml")); });
  auto result = run_in_process(table, {}, {{"XML_OUTPUT_FILE", path("r.xml")}});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string xml = reader.get();
  EXPECT_THAT(xml, StartsWith("<?xml"));
  EXPECT_THAT(xml, HasSubstr("</testsuites>"));
  EXPECT_TRUE(fs::is_fifo(path("r.xml"))) << "still the FIFO";
  EXPECT_EQ(files(), std::vector<std::string>{"r.xml"}) << "no temporary left";
}

TEST_F(ReportPaths, CharacterDeviceStaysADevice) {
  // For each variable, writing a report to /dev/null must succeed and leave /dev/null a character
  // device, not replaced by a regular file.
  for (const char* variable : {"XML_OUTPUT_FILE", "VORN_TEST_OUTPUT"}) {
    const std::string value =
        std::string(variable) == "XML_OUTPUT_FILE" ? "/dev/null" : "json:/dev/null";
    auto result = run_in_process(table, {}, {{variable, value}});
    EXPECT_EQ(result.status, 0) << result.err;
    struct stat device {};
    ASSERT_EQ(::stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode)) << variable;
  }
}

TEST_F(ReportPaths, DevStdoutGetsTheDocumentOnStandardOutput) {
  // Runs the chdir table with the XML sent to /dev/stdout. The document must follow the console
  // text on standard output and end with the closing tag and a newline.
  auto result = run({VORN_RUN_END_FIXTURE_EXE,
                     {"--test-threads=1"},
                     {{"FIXTURE_TABLE", "chdir"}, {"XML_OUTPUT_FILE", "/dev/stdout"}}});
  EXPECT_EQ(result.status, 0) << result.err;
  const auto at = result.out.find("<?xml");
  ASSERT_NE(at, std::string::npos) << result.out;
  EXPECT_THAT(result.out.substr(at), HasSubstr("<testcase classname=\"chdir\" name=\"b_passes\""));
  EXPECT_THAT(result.out.substr(at), HasSubstr("</testsuites>\n"));
}

// Standard output redirected to a file, as a test engine's log is: the
// document follows the console report in it, truncating nothing.
TEST_F(ReportPaths, DevStdoutRedirectedToAFileKeepsTheConsoleReport) {
  // The shell runs the fixture with standard output on a regular file, first truncated by ">" and
  // then appended to by ">>". Both the console report and the document must be in the log, so
  // opening /dev/stdout must not cut off what the console already wrote.
  for (const char* redirect : {">", ">>"}) {
    std::ofstream(path("log")) << "an earlier line\n";
    const std::string command = std::string("FIXTURE_TABLE=chdir XML_OUTPUT_FILE=/dev/stdout ") +
                                VORN_RUN_END_FIXTURE_EXE + " --test-threads=1 " + redirect + " " +
                                path("log");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string log = read_file(path("log"));
    // The earlier line stays at offset 0 only when the shell appended.
    EXPECT_EQ(log.find("an earlier line") == 0, std::string(redirect) == ">>") << log;
    const auto report = log.find("running 2 tests");
    const auto document = log.find("<?xml");
    ASSERT_NE(report, std::string::npos) << log;
    ASSERT_NE(document, std::string::npos) << log;
    EXPECT_THAT(log, HasSubstr("test result: ok.")) << log;
    EXPECT_THAT(log.substr(document), HasSubstr("</testsuites>\n")) << log;
  }
}

TEST_F(ReportPaths, ReplacedReportKeepsItsMode) {
  // Each mode is set on an existing report before the run. The file that replaces it must have the
  // same permission bits, compared through the low 12 bits (07777).
  for (const mode_t mode : {0600, 0640, 0664}) {
    std::ofstream(path("r.xml")) << "an earlier report";
    ASSERT_EQ(::chmod(path("r.xml").c_str(), mode), 0);
    auto result = run_in_process(table, {}, {{"XML_OUTPUT_FILE", path("r.xml")}});
    EXPECT_EQ(result.status, 0) << result.err;
    struct stat replaced {};
    ASSERT_EQ(::stat(path("r.xml").c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, mode);
    EXPECT_THAT(read_file(path("r.xml")), StartsWith("<?xml"));
  }
}

TEST_F(ReportPaths, AnyNameTheDirectoryTakesWorks) {
  // This is the longest file name the directory's file system allows. Names of 250 characters and
  // of that maximum are both tried, each made of 'n' characters followed by ".xml"; for example,
  // 250 gives 246 'n' characters plus ".xml".
  const long longest = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  for (const long length : {250L, longest}) {
    const std::string name = std::string(static_cast<std::size_t>(length) - 4, 'n') + ".xml";
    auto result = run_in_process(table, {}, {{"VORN_TEST_OUTPUT", "junit:" + path(name)}});
    EXPECT_EQ(result.status, 0) << length << result.err;
    EXPECT_THAT(read_file(path(name)), StartsWith("<?xml")) << length;
    fs::remove(path(name));
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// The cases are four ways for two reports to name one file: the same path twice in
// VORN_TEST_OUTPUT, one path in both variables, a "./" component, and a ".." route back to an
// existing file. Each must be refused before any test runs, creating nothing and leaving the
// existing file as it was.
TEST_F(ReportPaths, TwoReportsOfOneFileAreRefusedBeforeAnyTest) {
  std::ofstream(path("existing.xml")) << "kept";
  const std::map<std::string, std::string> cases[] = {
      {{"VORN_TEST_OUTPUT", "junit:" + path("r") + ",json:" + path("r")}},
      {{"VORN_TEST_OUTPUT", "json:" + path("r")}, {"XML_OUTPUT_FILE", path("r")}},
      {{"VORN_TEST_OUTPUT", "junit:" + path("r")}, {"XML_OUTPUT_FILE", dir_.string() + "/./r"}},
      {{"VORN_TEST_OUTPUT", "json:" + path("existing.xml")},
       {"XML_OUTPUT_FILE", path("../" + dir_.filename().string() + "/existing.xml")}},
  };
  for (const auto& environment : cases) {
    auto result = run_in_process(table, {}, environment);
    EXPECT_EQ(result.status, 101) << result.out;
    EXPECT_THAT(result.err, StartsWith("error: the report files `"));
    EXPECT_THAT(result.err, HasSubstr("` name one file: each report needs a file of its own\n"));
    EXPECT_EQ(result.out, "") << "no test ran";
    EXPECT_EQ(files(), std::vector<std::string>{"existing.xml"}) << "no temporary left";
    EXPECT_EQ(read_file(path("existing.xml")), "kept");
  }
}

TEST_F(ReportPaths, ExistingPrematureExitFileIsRefusedAndKept) {
  std::ofstream(path("premature")) << "someone else's";
  // The premature exit marker must not exist before the run. The run is refused and the other file
  // keeps its contents.
  auto result = run_in_process(table, {}, {{"TEST_PREMATURE_EXIT_FILE", path("premature")}});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err, "error: the premature exit file `" + path("premature") +
                            "` exists already: the runner removes only a file it created, so "
                            "remove it first\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(path("premature")), "someone else's");
}

// A test that changes the working directory: the relative paths still name
// what they named at start.
TEST_F(ReportPaths, RelativePathsSurviveATestsChdir) {
  // Runs inside dir_ with only relative paths while the chdir table changes the working directory.
  // The reports must still land in dir_, and the premature exit marker must not remain after the
  // passing run.
  test_support::Invocation invocation{VORN_RUN_END_FIXTURE_EXE, {"--test-threads=1"}};
  invocation.directory = dir_.string();
  invocation.environment = {{"FIXTURE_TABLE", "chdir"},
                            {"XML_OUTPUT_FILE", "r.xml"},
                            {"VORN_TEST_OUTPUT", "json:r.jsonl"},
                            {"TEST_PREMATURE_EXIT_FILE", "premature"}};
  auto result = run(invocation);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"r.jsonl", "r.xml"}));
  EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
}

// A test closes descriptors 3..1023 and opens a log, which may get the
// number of a report's descriptor: the report never lands in the log, and
// the run either delivers it or fails saying why.
#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitized = true;
#else
// Only ThreadSanitizer builds widen the status accepted in the premature exit case below.
constexpr bool thread_sanitized = false;
#endif

TEST_F(ReportPaths, DescriptorsTakenOverByATestNeverLoseAReportSilently) {
  // Each case has a trace name, extra arguments, an environment and whether it produces a report
  // to look for. Only the premature exit case sets reports to false.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> environment;
    bool reports = true;
  } cases[] = {
      {"junit file", {}, {{"XML_OUTPUT_FILE", path("r.xml")}}},
      {"json file", {}, {{"VORN_TEST_OUTPUT", "json:" + path("r.xml")}}},
      {"json on stdout", {"-Xexperimental", "--format=json"}, {{"VORN_TEST_EXPERIMENTAL", "1"}}},
      // The marker's folder is reached by its path: a passing run removes it.
      {"premature exit file", {}, {{"TEST_PREMATURE_EXIT_FILE", path("pre")}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    test_support::Invocation invocation{VORN_RUN_END_FIXTURE_EXE, {"--test-threads=1"}};
    invocation.args.insert(invocation.args.end(), c.args.begin(), c.args.end());
    invocation.environment = c.environment;
    // The descriptors table, which closes and reopens descriptors, is added to every case's
    // environment, with the log path it writes.
    invocation.environment["FIXTURE_TABLE"] = "descriptors";
    invocation.environment["FIXTURE_LOG"] = path("test.log");
    auto result = run(invocation);
    // The log must hold only the test's own line, so no report bytes went into it. Only test.log
    // and r.xml may remain in the directory.
    EXPECT_EQ(read_file(path("test.log")), "a line of the test's log\n");
    for (const std::string& name : files()) {
      EXPECT_TRUE(name == "test.log" || name == "r.xml") << name << " left";
    }
    // The premature exit case has no report to check, so only its status is tested.
    if (!c.reports) {
      // ThreadSanitizer reports the fixture's closing of descriptors that a
      // runner thread reads, and then exits with 66 in place of 0.
      EXPECT_TRUE(result.status == 0 || (thread_sanitized && result.status == 66)) << result.err;
    } else if (result.status == 0) {
      EXPECT_THAT(c.args.empty() ? read_file(path("r.xml")) : result.out,
                  HasSubstr("descriptors::b_passes"));
    } else {
      // Otherwise the run must fail with status 101 and say that test code closed the runner's
      // descriptor.
      EXPECT_EQ(result.status, 101);
      EXPECT_THAT(result.err, HasSubstr("test code closed the runner's descriptor"));
    }
  }
}

}  // namespace
