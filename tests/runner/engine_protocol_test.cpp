// The test-engine protocol: shards, the name filter and the marker files.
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

// Source path given to make_entry for the marker entry defined below.
constexpr std::string_view file = "tests/runner/engine_protocol_test.cpp";

// Shared between the gtest body and the entry it runs in process. The test sets marker_path before
// the run, and looks_for_marker records in marker_seen whether that file exists at the moment the
// entry body executes, so the file can be observed during the run and not only after it.
std::string marker_path;
bool marker_seen = false;
void looks_for_marker() { marker_seen = fs::exists(marker_path); }

constexpr TestEntry marker = test_support::make_entry("marker::seen", &run<looks_for_marker>, file);

using EngineProtocol = ReportDir;

// --list --format terse under a shard: the names the shard would run.
std::vector<std::string> shard_names(const std::map<std::string, std::string>& environment) {
  // Lists in process under the given shard variables and splits stdout on newlines, one name per
  // line in the terse form "name: test". A nonzero status is reported as a failure, but the names
  // read so far are still returned.
  auto result = run_in_process(table, {"--list", "--format=terse"}, environment);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> names;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

TEST_F(EngineProtocol, EveryTestRunsInExactlyOneShard) {
  // Both naming schemes must behave alike. For each pair, the three shards of three together must
  // list the five table entries. The multiset keeps a name listed by two shards as a duplicate,
  // where a set would collapse it.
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
  // Membership is by position: with five entries, index 1 of 3 takes positions 1 and 4 of the
  // table order, which are b_sleeps and plain.
  EXPECT_EQ(shard_names({{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}}),
            (std::vector<std::string>{"suite::b_sleeps: test", "plain: test"}))
      << "every third test of the table, from the second";
}

TEST_F(EngineProtocol, OtherShardsCountAsFilteredOutAndTheFilterComesFirst) {
  // The filter "suite::" leaves four entries, and shard 0 of 2 runs a_passes and c_prints. plain,
  // b_sleeps and d_fails make up the 3 filtered out, so tests left to another shard are counted
  // the same way as tests the filter dropped.
  auto result = run_in_process(table, {"--test-threads=1", "suite::"},
                               {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}});
  EXPECT_THAT(result.out, HasSubstr("test suite::a_passes ... ok\ntest suite::c_prints ... ok\n"));
  EXPECT_THAT(result.out, HasSubstr("2 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out"));
}

TEST_F(EngineProtocol, BadValuesAreRefused) {
  // Each case pairs an environment with its exact refusal: an index at or above the total, a zero
  // or non-numeric total, a negative index, and one variable of a pair set without its partner,
  // for both the TEST_ and GTEST_ names.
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
    // Each refusal is checked for a run and for --list, so validation must happen before either
    // mode writes anything: exit 101, the message on stderr, stdout empty.
    for (std::vector<const char*> args : {std::vector<const char*>{}, {"--list"}}) {
      auto result = run_in_process(table, args, environment);
      EXPECT_EQ(result.status, 101) << message;
      EXPECT_EQ(result.err, "thread 'main' failed:\n" + message + "\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST_F(EngineProtocol, NameFilterNarrowsTheSelection) {
  // TESTBRIDGE_TEST_ONLY alone selects by substring. With command-line filters as well, a test
  // must match both: of plain and c_prints, only c_prints contains "suite".
  auto alone = run_in_process(table, {"--list"}, {{"TESTBRIDGE_TEST_ONLY", "prints"}});
  EXPECT_EQ(alone.out, "suite::c_prints: test\n\n1 test, 0 benchmarks\n");
  auto both =
      run_in_process(table, {"--list", "plain", "prints"}, {{"TESTBRIDGE_TEST_ONLY", "suite"}});
  EXPECT_EQ(both.out, "suite::c_prints: test\n\n1 test, 0 benchmarks\n");
}

TEST_F(EngineProtocol, PrematureExitFileExistsOnlyWhileTheRunLasts) {
  // The marker lives in the fixture's directory, so files() can show afterwards what was left
  // behind. The flag is reset so that a true left by an earlier run cannot satisfy the check.
  marker_path = path("premature");
  marker_seen = false;
  auto result = run_in_process({&marker}, {},
                               {{"TEST_PREMATURE_EXIT_FILE", marker_path},
                                {"TEST_SHARD_STATUS_FILE", path("shard-status")}});
  // marker_seen shows the premature-exit file existed while the entry ran. files() then holding
  // only shard-status shows that file was removed by the end, while the shard-status file stays.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(marker_seen);
  EXPECT_EQ(files(), std::vector<std::string>{"shard-status"});
}

TEST_F(EngineProtocol, UncreatableMarkersAreRefused) {
  // Both variables point into a directory that does not exist, so creating the file fails with the
  // OS NotFound error (code 2). The run refuses with status 101 and writes nothing to stdout.
  for (const char* variable : {"TEST_PREMATURE_EXIT_FILE", "TEST_SHARD_STATUS_FILE"}) {
    auto result = run_in_process(table, {}, {{variable, path("missing/file")}});
    EXPECT_EQ(result.status, 101) << variable;
    EXPECT_THAT(result.err, StartsWith("error: cannot create the "));
    EXPECT_THAT(result.err, HasSubstr("missing/file`: Os { code: 2, kind: NotFound"));
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
