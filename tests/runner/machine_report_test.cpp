// The experimental options once unlocked: JSON Lines, JUnit XML, test
// times, time limits and shuffling.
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
#include "support/subprocess.hpp"
#include "vorn_test/check.hpp"

namespace {

using nlohmann::json;
using test_support::run;
using test_support::run_in_process;
using testing::HasSubstr;
using vorn_test::TestEntry;

// Drives the runner in process over small tables of entries to check what the unlocked
// experimental options produce: JSON Lines events, JUnit XML checked against a schema, per-test
// times, time limits and shuffled order. Every experimental run passes -Xexperimental together
// with the VORN_TEST_EXPERIMENTAL variable in unlocked. The shared entries cover passing,
// printing, failing with awkward text, ignored, unnamespaced and slow tests. The JSON helpers turn
// standard output into events and then into start order, so shuffle results can be compared as
// name lists.
constexpr std::string_view file = "tests/runner/machine_report_test.cpp";

void nothing() {}
void prints_awkward() {
  // The labels in the string name what follows them: a control byte, characters XML must escape,
  // an invalid byte and a noncharacter, then a tab. The reports must carry all of these without
  // producing a broken document.
  std::cout << "ctl\x01 amp& lt< quote\" bad\xff nonchar\xef\xbf\xbe tab\t\n";
  // The failure message contains every XML special character, so the JUnit report must escape it
  // inside an attribute.
  vorn_test::check(false, "fails <here> & \"there\"");
}
void passes_printing() { std::cout << "seen with show-output\n"; }
void sleeps_30ms() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

constexpr TestEntry ok_entry = test_support::make_entry("suite::passes", &run<nothing>, file);
constexpr TestEntry printing =
    test_support::make_entry("suite::prints", &run<passes_printing>, file);
constexpr TestEntry awkward =
    test_support::make_entry("suite::awkward", &run<prints_awkward>, file);
constexpr TestEntry ignored =
    test_support::make_entry("suite::ignored", &run<nothing>, file, {true, "not today"});
// Having no namespace, this test gets the JUnit classname "runner" rather than an empty one.
constexpr TestEntry no_namespace = test_support::make_entry("plain", &run<nothing>, file);
// 30 ms is longer than both the 5 ms warn limit and the 5 ms critical limit used by EnsureTime.
constexpr TestEntry slow = test_support::make_entry("suite::slow", &run<sleeps_30ms>, file);

const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};

std::vector<json> json_lines(const std::string& text) {
  std::vector<json> events;
  std::istringstream lines(text);
  // json::parse throws on any line that is not JSON, so stray text on standard output fails the
  // test.
  for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
  return events;
}

TEST(JsonReport, EveryLineIsAnEventWithTheRunsTallies) {
  auto result =
      run_in_process({&awkward, &ignored, &ok_entry, &printing},
                     {"-Xexperimental", "--format=json", "--test-threads=1", "suite"}, unlocked);
  EXPECT_EQ(result.status, 101);
  const auto events = json_lines(result.out);
  // Four tests give 10 events: run_started, a started and a finished event for each test, and
  // run_finished. In table order, index 2 is awkward's result, 4 is ignored's and 8 is printing's.
  ASSERT_EQ(events.size(), 10u);
  json started = events.front();
  EXPECT_THAT(started["timestamp"].get<std::string>(),
              testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  EXPECT_FALSE(started["hostname"].get<std::string>().empty());
  // The timestamp and hostname vary from run to run, so they are checked by shape and then erased
  // before the rest is compared whole.
  started.erase("timestamp");
  started.erase("hostname");
  EXPECT_EQ(started, json::parse(R"({"event":"run_started","test_count":4,"filtered_out":0})"));
  EXPECT_EQ(events[1], json::parse(R"({"event":"test_started","name":"suite::awkward"})"));
  const json& failed = events[2];
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["message"], "check failed: fails <here> & \"there\"");
  EXPECT_THAT(failed["output"].get<std::string>(),
              testing::StartsWith("ctl\x01 amp& lt< quote\" bad\xef\xbf\xbd nonchar"));
  EXPECT_TRUE(failed["duration_s"].is_number());
  EXPECT_EQ(events[4]["result"], "ignored");
  EXPECT_EQ(events[4]["message"], "not today");
  EXPECT_FALSE(events[8].contains("output")) << "passing output only with --show-output";
  const json& finished = events.back();
  EXPECT_EQ(finished["event"], "run_finished");
  EXPECT_EQ(finished["result"], "failed");
  // Passed counts ok_entry and printing. The ignored test is tallied on its own.
  EXPECT_EQ(finished["passed"], 2);
  EXPECT_EQ(finished["failed"], 1);
  EXPECT_EQ(finished["ignored"], 1);
  EXPECT_EQ(finished["measured"], 0);
  EXPECT_EQ(finished["filtered_out"], 0);
}

TEST(JsonReport, ShowOutputAddsPassingOutput) {
  auto result = run_in_process({&printing}, {"-Xexperimental", "--format", "json", "--show-output"},
                               unlocked);
  // Index 2 is the only test's finished event: run_started, then test_started, then the result.
  EXPECT_EQ(json_lines(result.out)[2]["output"], "seen with show-output\n");
}

TEST(JsonReport, ListGivesEntriesAndPositions) {
  auto result = run_in_process({&ok_entry, &ignored}, {"-Xexperimental", "--format=json", "--list"},
                               unlocked);
  EXPECT_EQ(result.status, 0);
  const auto events = json_lines(result.out);
  // There is one test_listed event per entry, then a single list_finished event with the counts.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], json::parse(R"({"event":"test_listed","name":"suite::passes","kind":"test",
      "ignored":false,"file":"tests/runner/machine_report_test.cpp","line":1,"column":1,
      "end_line":1,"end_column":2})"));
  EXPECT_EQ(events[1]["ignored"], true);
  EXPECT_EQ(events[2], json::parse(R"({"event":"list_finished","tests":2,"benchmarks":0})"));
}

// Writes the document to a per-process temporary file, validates it with xmllint against the JUnit
// schema in the source tree, and deletes the file. Returns an empty string when the document is
// valid, otherwise xmllint's error output.
std::string validate_junit(const std::string& document) {
  const std::string path = testing::TempDir() + "vorn-junit-" + std::to_string(::getpid()) + ".xml";
  std::ofstream(path) << document;
  auto result = run({"/usr/bin/xmllint",
                     {"--noout", "--schema",
                      std::string(VORN_SOURCE_DIR) + "/tests/fixtures/junit-10.xsd", path}});
  std::remove(path.c_str());
  return result.status == 0 ? "" : result.err;
}

TEST(JunitReport, ValidatesAgainstTheSchemaWithAwkwardText) {
  auto result = run_in_process({&awkward, &ignored, &ok_entry, &no_namespace},
                               {"-Xexperimental", "--format=junit", "--test-threads=1"}, unlocked);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(validate_junit(result.out), "") << result.out;
  // Four tests with one failure (awkward) and one skip (ignored).
  EXPECT_THAT(result.out, HasSubstr("<testsuite name=\"runner\" tests=\"4\" failures=\"1\" "
                                    "errors=\"0\" skipped=\"1\" time=\""));
  EXPECT_THAT(result.out, testing::Not(HasSubstr("classname=\"\"")));
  // Times in seconds with microseconds, as fast tests need.
  EXPECT_THAT(result.out, testing::ContainsRegex("<testcase classname=\"suite\" name=\"passes\" "
                                                 "time=\"0\\.[0-9]{6}\"/>"));
  EXPECT_THAT(result.out, testing::ContainsRegex("<testsuites [^>]* time=\"[0-9]+\\.[0-9]{6}\">"));
  EXPECT_THAT(result.out, HasSubstr("<testcase classname=\"runner\" name=\"plain\""));
  EXPECT_THAT(result.out, HasSubstr("<skipped message=\"not today\"/>"));
  EXPECT_THAT(result.out, HasSubstr("<failure type=\"failure\" message=\"check failed: fails "
                                    "&lt;here&gt; &amp; &quot;there&quot;\">"));
  // Text content escapes & and < but leaves the quote as it is. The control byte, the invalid byte
  // and the noncharacter all come out as the same three-byte sequence.
  EXPECT_THAT(result.out, HasSubstr("ctl\xef\xbf\xbd amp&amp; lt&lt; quote\" bad\xef\xbf\xbd "
                                    "nonchar\xef\xbf\xbd tab\t\n"));
}

TEST(JunitReport, EmptyRunIsValidToo) {
  // An empty table passes (status 0) and must still give a valid document.
  auto result = run_in_process({}, {"-Xexperimental", "--format=junit"}, unlocked);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(validate_junit(result.out), "") << result.out;
}

TEST(ReportTime, ResultLinesCarryTheirTime) {
  auto pretty = run_in_process({&ok_entry}, {"-Xexperimental", "--report-time"}, unlocked);
  EXPECT_THAT(pretty.out,
              testing::ContainsRegex("test suite::passes \\.\\.\\. ok <[0-9]+\\.[0-9]{3}s>\n"));
  auto terse = run_in_process({&awkward}, {"-Xexperimental", "--report-time", "-q"}, unlocked);
  EXPECT_THAT(terse.out,
              testing::ContainsRegex("suite::awkward --- FAILED <[0-9]+\\.[0-9]{3}s>\n"));
}

TEST(EnsureTime, WarnLimitMarksAndCriticalLimitFails) {
  auto env = unlocked;
  // The value is "warn,critical" in milliseconds, as the "5 ms" message below shows. slow's 30 ms
  // passes the 5 ms warn limit but stays under 10000, so it only gets marked and the run exits 0.
  env["VORN_TEST_TIME_UNIT"] = "5,10000";
  auto warned = run_in_process({&slow}, {"-Xexperimental", "--ensure-time"}, env);
  EXPECT_EQ(warned.status, 0);
  EXPECT_THAT(warned.out,
              testing::ContainsRegex(
                  "test suite::slow \\.\\.\\. ok <0\\.[0-9]{3}s> \\(over warn limit\\)\n"));
  // Now 30 ms exceeds the 5 ms critical limit, so slow fails. The next test still runs and passes.
  env["VORN_TEST_TIME_UNIT"] = "1,5";
  auto failed = run_in_process({&slow, &ok_entry}, {"-Xexperimental", "--ensure-time"}, env);
  EXPECT_EQ(failed.status, 101);
  EXPECT_THAT(failed.out, HasSubstr("test suite::slow ... FAILED"));
  EXPECT_THAT(failed.out, HasSubstr("over its critical time limit of 5 ms"));
  EXPECT_THAT(failed.out, HasSubstr("test suite::passes ... ok\n"));
}

TEST(EnsureTime, BadLimitsAreRefused) {
  // The refused values are: empty, not a number, a single value, warn above critical, a zero warn
  // limit, and a bad critical part. Each one is echoed in the error, and nothing is written to
  // standard output.
  for (const char* value : {"", "abc", "50", "100,50", "0,10", "5,x"}) {
    auto env = unlocked;
    env["VORN_TEST_TIME_UNIT"] = value;
    auto result = run_in_process({&ok_entry}, {"-Xexperimental", "--ensure-time"}, env);
    EXPECT_EQ(result.status, 101) << value;
    EXPECT_THAT(result.err, HasSubstr(std::string("VORN_TEST_TIME_UNIT is `") + value + "`"));
    EXPECT_EQ(result.out, "");
  }
}

// Keeps only test_started events, in output order, so runs can be compared by the order tests
// began.
std::vector<std::string> started_order(const std::string& json_text) {
  std::vector<std::string> names;
  for (const json& event : json_lines(json_text)) {
    if (event["event"] == "test_started") names.push_back(event["name"]);
  }
  return names;
}

class Shuffle : public testing::Test {
 protected:
  void SetUp() override {
    // The numbers 100 to 139 are all three digits, so names_ is already in sorted order and the
    // test table order equals sorted order.
    for (int i = 0; i < 40; ++i) names_.push_back("shuffle::t" + std::to_string(100 + i));
    for (const auto& name : names_)
      entries_.push_back(test_support::make_entry(name, &run<nothing>, file));
    // Pointers are taken only after entries_ is complete, because a later push_back could
    // reallocate the vector and leave earlier pointers dangling.
    for (const auto& entry : entries_) table_.push_back(&entry);
  }

  std::vector<std::string> order(std::vector<const char*> args,
                                 std::map<std::string, std::string> env = unlocked) {
    // JSON output with one thread makes the started order the same as the shuffled table order.
    args.insert(args.end(), {"-Xexperimental", "--format=json", "--test-threads=1"});
    auto result = run_in_process(table_, args, env);
    EXPECT_EQ(result.status, 0);
    return started_order(result.out);
  }

  std::vector<std::string> names_;
  std::vector<TestEntry> entries_;
  std::vector<const TestEntry*> table_;
};

TEST_F(Shuffle, SeedFixesAPermutation) {
  const auto first = order({"--shuffle-seed", "42"});
  EXPECT_EQ(order({"--shuffle-seed=42"}), first);
  // The three checks together show that a seed gives a real permutation: it differs from table
  // order, yet sorting it gives back every name exactly once.
  EXPECT_NE(first, names_);
  auto sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names_);
  EXPECT_NE(order({"--shuffle-seed", "43"}), first);
  auto env = unlocked;
  env["VORN_TEST_SHUFFLE_SEED"] = "42";
  // VORN_TEST_SHUFFLE_SEED must give the same order as the flag with the same value.
  EXPECT_EQ(order({}, env), first);
}

TEST_F(Shuffle, KnownSeedGivesTheDocumentedOrder) {
  // SplitMix64 from seed 1, Fisher-Yates from the back; pinned so that the
  // order stays the same on every machine and build.
  const auto shuffled = order({"--shuffle-seed", "1"});
  ASSERT_EQ(shuffled.size(), 40u);
  EXPECT_EQ(std::vector<std::string>(shuffled.begin(), shuffled.begin() + 3),
            (std::vector<std::string>{"shuffle::t111", "shuffle::t102", "shuffle::t116"}));
}

TEST_F(Shuffle, DrawnSeedIsReportedAndRepeatable) {
  // With --shuffle and no seed, the runner draws one and must report it as shuffle_seed in the
  // run_started event.
  auto result = run_in_process(table_, {"-Xexperimental", "--shuffle", "--format=json"}, unlocked);
  const json start = json_lines(result.out).front();
  ASSERT_TRUE(start.contains("shuffle_seed"));
  const std::string seed = std::to_string(start["shuffle_seed"].get<std::uint64_t>());
  EXPECT_EQ(order({"--shuffle-seed", seed.c_str()}),
            started_order(result.out) /* same start order */)
      << "with one thread the order repeats";
  auto pretty = run_in_process(table_, {"-Xexperimental", "--shuffle"}, unlocked);
  // The pretty report prints the drawn seed on the line after the test count.
  EXPECT_THAT(pretty.out, testing::ContainsRegex("\nrunning 40 tests\nshuffle seed: [0-9]+\n"));
}

TEST_F(Shuffle, VariablesAreIgnoredWhileLocked) {
  auto result = run_in_process(table_, {"--test-threads=1"},
                               {{"VORN_TEST_SHUFFLE", "1"}, {"VORN_TEST_SHUFFLE_SEED", "x"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("test shuffle::t100 ... ok\ntest shuffle::t101 ... ok\n"));
}

TEST_F(Shuffle, BadSeedVariableIsRefused) {
  auto env = unlocked;
  env["VORN_TEST_SHUFFLE_SEED"] = "-3";
  auto result = run_in_process(table_, {"-Xexperimental"}, env);
  EXPECT_EQ(result.status, 101);
  // A negative value is refused with exit 101 and exactly this message on standard error.
  EXPECT_EQ(result.err,
            "thread 'main' failed:\nVORN_TEST_SHUFFLE_SEED is `-3`, should be a number\n");
}

TEST(Discovery, CtestListsEveryNameWhole) {
  // ctest -N lists the tests CMake discovered. Names with brackets, commas, a ]=] sequence or a
  // space must each appear whole, not split or mangled by CMake's list and bracket syntax.
  auto result = run({VORN_CTEST, {"-N", "--test-dir", VORN_BINARY_DIR}});
  EXPECT_EQ(result.status, 0);
  for (const char* name :
       {"odd::[brackets]", "odd::comma,separated", "odd::end]=]bracket", "odd::with space",
        "tests::applies_korvane_fields", "tests::run_relocation_is_image_relative",
        "tests::section_alignment_uses_absolute_image_address"}) {
    EXPECT_THAT(result.out, HasSubstr(std::string(": ") + name + "\n")) << name;
  }
}

}  // namespace
