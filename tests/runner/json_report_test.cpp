// --format json: JSON Lines events for a run and for a listing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/json_lines.hpp"
#include "support/subprocess.hpp"
#include "vorn_test/check.hpp"

namespace {

using nlohmann::json;
using test_support::run;
using test_support::run_in_process;
using testing::HasSubstr;
using vorn_test::TestEntry;

using test_support::json_lines;

constexpr std::string_view file = "tests/runner/json_report_test.cpp";

void nothing() {}
// Output with a control byte, XML and JSON special characters, an invalid byte and a tab, then a
// failing check whose message holds <, > , & and quotes.
void prints_awkward() {
  std::cout << "ctl\x01 amp& lt< quote\" bad\xff nonchar\xef\xbf\xbe tab\t\n";
  vorn_test::check(false, "fails <here> & \"there\"");
}
void passes_printing() { std::cout << "seen with show-output\n"; }

constexpr TestEntry ok_entry = test_support::make_entry("suite::passes", &run<nothing>, file);
constexpr TestEntry printing =
    test_support::make_entry("suite::prints", &run<passes_printing>, file);
constexpr TestEntry awkward =
    test_support::make_entry("suite::awkward", &run<prints_awkward>, file);
// {true, "not today"} marks the entry ignored with that reason, which the reports carry as its
// message.
constexpr TestEntry ignored =
    test_support::make_entry("suite::ignored", &run<nothing>, file, {true, "not today"});

const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};

TEST(JsonReport, EveryLineIsAnEventWithTheRunsTallies) {
  // The filter "suite" keeps all four entries, run on one thread in table order. That gives ten
  // events: run_started, a test_started and a result for each entry, then run_finished. Index 2 is
  // awkward's result, 4 the ignored one's, and 8 suite::prints'.
  auto result =
      run_in_process({&awkward, &ignored, &ok_entry, &printing},
                     {"-Xexperimental", "--format=json", "--test-threads=1", "suite"}, unlocked);
  EXPECT_EQ(result.status, 101);
  const auto events = json_lines(result.out);
  ASSERT_EQ(events.size(), 10u);
  json started = events.front();
  // Timestamp and hostname differ each run, so they are checked by shape and erased before the
  // rest is compared exactly.
  EXPECT_THAT(started["timestamp"].get<std::string>(),
              testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  EXPECT_FALSE(started["hostname"].get<std::string>().empty());
  started.erase("timestamp");
  started.erase("hostname");
  EXPECT_EQ(started, json::parse(R"({"event":"run_started","test_count":4,"filtered_out":0})"));
  EXPECT_EQ(events[1], json::parse(R"({"event":"test_started","name":"suite::awkward"})"));
  const json& failed = events[2];
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["message"], "check failed: fails <here> & \"there\"");
  // The invalid byte comes back as the UTF-8 replacement character, while the control byte and the
  // other characters are kept.
  EXPECT_THAT(failed["output"].get<std::string>(),
              testing::StartsWith("ctl\x01 amp& lt< quote\" bad\xef\xbf\xbd nonchar"));
  EXPECT_TRUE(failed["duration_s"].is_number());
  EXPECT_EQ(events[4]["result"], "ignored");
  EXPECT_EQ(events[4]["message"], "not today");
  EXPECT_FALSE(events[8].contains("output")) << "passing output only with --show-output";
  const json& finished = events.back();
  EXPECT_EQ(finished["event"], "run_finished");
  EXPECT_EQ(finished["result"], "failed");
  // passes and prints pass, awkward fails and ignored is ignored: 2, 1, 1, with nothing filtered
  // out.
  EXPECT_EQ(finished["passed"], 2);
  EXPECT_EQ(finished["failed"], 1);
  EXPECT_EQ(finished["ignored"], 1);
  EXPECT_EQ(finished["measured"], 0);
  EXPECT_EQ(finished["filtered_out"], 0);
}

TEST(JsonReport, ShowOutputAddsPassingOutput) {
  auto result = run_in_process({&printing}, {"-Xexperimental", "--format", "json", "--show-output"},
                               unlocked);
  // With one entry, index 2 is its result event, after run_started and test_started.
  EXPECT_EQ(json_lines(result.out)[2]["output"], "seen with show-output\n");
}

TEST(JsonReport, ListGivesEntriesAndPositions) {
  // A listing gives one test_listed event per entry, with its kind, ignored flag and source
  // position, then list_finished with the totals.
  auto result = run_in_process({&ok_entry, &ignored}, {"-Xexperimental", "--format=json", "--list"},
                               unlocked);
  EXPECT_EQ(result.status, 0);
  const auto events = json_lines(result.out);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], json::parse(R"({"event":"test_listed","name":"suite::passes","kind":"test",
      "ignored":false,"file":"tests/runner/json_report_test.cpp","line":1,"column":1,
      "end_line":1,"end_column":2})"));
  EXPECT_EQ(events[1]["ignored"], true);
  EXPECT_EQ(events[2], json::parse(R"({"event":"list_finished","tests":2,"benchmarks":0})"));
}

}  // namespace
