// Report files beside the console report, and the test-engine protocol:
// shards, the name filter, the marker files and the JUnit file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/report_checks.hpp"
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

constexpr std::string_view file = "tests/runner/report_files_test.cpp";

void nothing() {}
void prints() { std::cout << "said by a passing test\n"; }
void fails() { vorn_test::check(false, "fails <on> purpose"); }
void sleeps() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

std::string marker_path;
bool marker_seen = false;
void looks_for_marker() { marker_seen = fs::exists(marker_path); }

constexpr TestEntry a_passes = test_support::make_entry("suite::a_passes", &run<nothing>, file);
constexpr TestEntry b_sleeps = test_support::make_entry("suite::b_sleeps", &run<sleeps>, file);
constexpr TestEntry c_prints = test_support::make_entry("suite::c_prints", &run<prints>, file);
constexpr TestEntry d_fails = test_support::make_entry("suite::d_fails", &run<fails>, file);
constexpr TestEntry e_plain = test_support::make_entry("plain", &run<nothing>, file);
constexpr TestEntry marker = test_support::make_entry("marker::seen", &run<looks_for_marker>, file);

const std::vector<const TestEntry*> table{&a_passes, &b_sleeps, &c_prints, &d_fails, &e_plain};

std::vector<json> json_lines(const std::string& text) {
  std::vector<json> events;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
  return events;
}

// A fresh folder per test, removed afterwards.
class ReportDir : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("vorn-reports-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

using ReportFiles = ReportDir;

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
  for (const std::string& target : {path("missing/r.xml"), dir_.string(), path("") + "/"}) {
    auto result = run_in_process(table, {}, {{"VORN_TEST_OUTPUT", "junit:" + target}});
    EXPECT_EQ(result.status, 101) << target;
    EXPECT_THAT(result.err,
                StartsWith("error: cannot create the report file `" + target + "`: Os {"));
    EXPECT_EQ(result.out, "") << "no test ran";
  }
}

TEST_F(ReportFiles, BadSpecificationsAreRefused) {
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
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(ReportFiles, XmlOutputFileGetsTheJunitReport) {
  auto result = run_in_process(table, {"--skip", "fails"}, {{"XML_OUTPUT_FILE", path("test.xml")}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(read_file(path("test.xml")),
              HasSubstr("<testcase classname=\"suite\" name=\"a_passes\""));
}

TEST_F(ReportFiles, TwoReportsOfOnePathLeaveOneWholeDocument) {
  auto result = run_in_process(
      table, {"--skip", "fails"},
      {{"XML_OUTPUT_FILE", path("test.xml")}, {"VORN_TEST_OUTPUT", "junit:" + path("test.xml")}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(files(), std::vector<std::string>{"test.xml"});
  EXPECT_EQ(test_support::xmllint_complaint(path("test.xml")), "");
}

// The test cases of a JUnit file after a run with the given arguments.
class JunitFile : public ReportDir {
 protected:
  std::string report(std::vector<const char*> args,
                     const std::vector<const TestEntry*>& tests = table) {
    run_in_process(tests, args, {{"VORN_TEST_OUTPUT", "junit:" + path("r.xml")}});
    const std::string xml = read_file(path("r.xml"));
    EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "") << xml;
    return xml;
  }
};

TEST_F(JunitFile, CasesFollowTheTableWhateverTheThreads) {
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

TEST_F(JunitFile, SuiteHasTimestampAndHostAndEveryCaseAClass) {
  const std::string xml = report({});
  EXPECT_THAT(xml, testing::ContainsRegex(
                       "<testsuite [^>]* timestamp=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:"
                       "[0-9]{2}Z\" hostname=\"[^\"]+\">"));
  EXPECT_THAT(xml, HasSubstr("<testcase classname=\"runner\" name=\"plain\""));
  EXPECT_THAT(xml, testing::Not(HasSubstr("classname=\"\"")));
}

TEST_F(JunitFile, PassingOutputOnlyWithShowOutput) {
  EXPECT_THAT(report({}), testing::Not(HasSubstr("said by a passing test")));
  EXPECT_THAT(report({"--show-output"}), HasSubstr("<system-out>said by a passing test\n"));
}

TEST_F(JunitFile, FailFastReportsTheTestsItKeptFromStarting) {
  const std::vector<const TestEntry*> tests{&d_fails, &a_passes, &c_prints};
  run_in_process(tests, {"-Xexperimental", "--fail-fast", "--test-threads=1"},
                 {{"VORN_TEST_EXPERIMENTAL", "1"},
                  {"VORN_TEST_OUTPUT", "junit:" + path("r.xml") + ",json:" + path("r.jsonl")}});
  const std::string xml = read_file(path("r.xml"));
  EXPECT_EQ(test_support::xmllint_complaint(path("r.xml")), "");
  EXPECT_THAT(xml, HasSubstr("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"2\""));
  EXPECT_THAT(xml, HasSubstr("<testcase classname=\"suite\" name=\"a_passes\" time=\"0.000000\">\n"
                             "      <skipped message=\"not run: --fail-fast stopped the run after "
                             "a failure\"/>"));
  std::vector<std::string> not_run;
  for (const json& event : json_lines(read_file(path("r.jsonl")))) {
    if (event["event"] == "test_not_run") not_run.push_back(event["name"]);
    if (event["event"] == "run_finished") {
      EXPECT_EQ(event["not_run"], 2);
    }
  }
  EXPECT_EQ(not_run, (std::vector<std::string>{"suite::a_passes", "suite::c_prints"}));
}

// --list --format terse under a shard: the names the shard would run.
std::vector<std::string> shard_names(const std::map<std::string, std::string>& environment) {
  auto result = run_in_process(table, {"--list", "--format=terse"}, environment);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> names;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

TEST(Shards, EveryTestRunsInExactlyOneShard) {
  for (const auto& [total, index] : {std::pair{"TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX"},
                                     std::pair{"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}}) {
    std::multiset<std::string> seen;
    for (const char* shard : {"0", "1", "2"}) {
      for (const auto& name : shard_names({{total, "3"}, {index, shard}})) seen.insert(name);
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"plain: test", "suite::a_passes: test",
                                                "suite::b_sleeps: test", "suite::c_prints: test",
                                                "suite::d_fails: test"}))
        << total;
  }
  EXPECT_EQ(shard_names({{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}}),
            (std::vector<std::string>{"suite::b_sleeps: test", "plain: test"}))
      << "every third test of the table, from the second";
}

TEST(Shards, OtherShardsCountAsFilteredOutAndTheFilterComesFirst) {
  auto result = run_in_process(table, {"--test-threads=1", "suite::"},
                               {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}});
  EXPECT_THAT(result.out, HasSubstr("test suite::a_passes ... ok\ntest suite::c_prints ... ok\n"));
  EXPECT_THAT(result.out, HasSubstr("2 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out"));
}

TEST(Shards, BadValuesAreRefused) {
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "TEST_SHARD_INDEX is `3`, should be a number below TEST_TOTAL_SHARDS (3)"},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `0`, should be a positive integer"},
      {{{"TEST_TOTAL_SHARDS", "two"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `two`, should be a positive integer"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "-1"}},
       "TEST_SHARD_INDEX is `-1`, should be a number below TEST_TOTAL_SHARDS (2)"},
      {{{"TEST_TOTAL_SHARDS", "2"}},
       "TEST_SHARD_INDEX is unset, should be set together with TEST_TOTAL_SHARDS"},
      {{{"GTEST_SHARD_INDEX", "0"}},
       "GTEST_TOTAL_SHARDS is unset, should be set together with GTEST_SHARD_INDEX"},
  };
  for (const auto& [environment, message] : cases) {
    for (std::vector<const char*> args : {std::vector<const char*>{}, {"--list"}}) {
      auto result = run_in_process(table, args, environment);
      EXPECT_EQ(result.status, 101) << message;
      EXPECT_EQ(result.err, "thread 'main' failed:\n" + message + "\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST(TestBridge, NameFilterNarrowsTheSelection) {
  auto alone = run_in_process(table, {"--list"}, {{"TESTBRIDGE_TEST_ONLY", "prints"}});
  EXPECT_EQ(alone.out, "suite::c_prints: test\n\n1 test, 0 benchmarks\n");
  auto both =
      run_in_process(table, {"--list", "plain", "prints"}, {{"TESTBRIDGE_TEST_ONLY", "suite"}});
  EXPECT_EQ(both.out, "suite::c_prints: test\n\n1 test, 0 benchmarks\n");
}

using MarkerFiles = ReportDir;

TEST_F(MarkerFiles, PrematureExitFileExistsOnlyWhileTheRunLasts) {
  marker_path = path("premature");
  marker_seen = false;
  auto result = run_in_process({&marker}, {},
                               {{"TEST_PREMATURE_EXIT_FILE", marker_path},
                                {"TEST_SHARD_STATUS_FILE", path("shard-status")}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(marker_seen);
  EXPECT_EQ(files(), std::vector<std::string>{"shard-status"});
}

TEST_F(MarkerFiles, UncreatableMarkersAreRefused) {
  for (const char* variable : {"TEST_PREMATURE_EXIT_FILE", "TEST_SHARD_STATUS_FILE"}) {
    auto result = run_in_process(table, {}, {{variable, path("missing/file")}});
    EXPECT_EQ(result.status, 101) << variable;
    EXPECT_THAT(result.err, StartsWith("error: cannot create the "));
    EXPECT_THAT(result.err, HasSubstr("missing/file`: Os { code: 2, kind: NotFound"));
    EXPECT_EQ(result.out, "");
  }
}

TEST(MachineFormats, OnStandardOutputNeedCapture) {
  const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};
  for (const char* format : {"--format=json", "--format=junit"}) {
    auto flag = run_in_process(table, {"-Xexperimental", format, "--no-capture"}, unlocked);
    EXPECT_EQ(flag.status, 101);
    EXPECT_THAT(flag.err, StartsWith(std::string("error: --format ") + (format + 9) +
                                     " needs captured output"));
    EXPECT_EQ(flag.out, "");
    auto env = unlocked;
    env["VORN_TEST_NOCAPTURE"] = "1";
    EXPECT_EQ(run_in_process(table, {"-Xexperimental", format}, env).status, 101);
  }
}

// The fixture's tests print through printf and from a plain std::thread.
using OutputPastTheCapture = ReportDir;

TEST_F(OutputPastTheCapture, LeavesEveryDocumentValid) {
  const std::string files_spec = "junit:" + path("r.xml") + ",json:" + path("r.jsonl");
  for (const char* format : {"junit", "json"}) {
    auto result = run({VORN_FIXTURE_EXE,
                       {"-Xexperimental", std::string("--format=") + format},
                       {{"FIXTURE_TABLE", "printing"},
                        {"VORN_TEST_EXPERIMENTAL", "1"},
                        {"VORN_TEST_OUTPUT", files_spec}}});
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_THAT(result.err, HasSubstr("printf <b>")) << "printed text goes to standard error";
    EXPECT_THAT(result.err, HasSubstr("plain thread </testsuite>"));
    std::ofstream(path(format)) << result.out;
    if (std::string_view(format) == "junit") {
      EXPECT_EQ(test_support::xmllint_complaint(path(format)), "") << result.out;
    } else {
      const auto counted = test_support::jq_event_count(path(format));
      EXPECT_EQ(counted.status, 0) << counted.err << result.out;
      EXPECT_EQ(counted.out, "8\n");
    }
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

// A process that dies still leaves documents that name the test.
class DyingRun : public ReportDir, public testing::WithParamInterface<const char*> {};

TEST_P(DyingRun, LeavesValidFilesNamingTheTest) {
  const std::string table_name = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  if (table_name == "overflow") GTEST_SKIP() << "the sanitizer reports overflows itself";
#endif
  auto result =
      run({VORN_FIXTURE_EXE,
           {"--test-threads=1"},
           {{"FIXTURE_TABLE", table_name},
            {"TEST_PREMATURE_EXIT_FILE", path("premature")},
            {"VORN_TEST_OUTPUT", "junit:" + path("r.xml") + ",json:" + path("r.jsonl")}}});
  EXPECT_EQ(result.signal, SIGABRT) << result.err;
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

INSTANTIATE_TEST_SUITE_P(Deaths, DyingRun, testing::Values("abort", "terminate", "overflow"));

}  // namespace
