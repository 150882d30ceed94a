// --shuffle, --shuffle-seed and their variables: the order of a run.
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

// The source file given to every entry of the table.
constexpr std::string_view file = "tests/runner/shuffle_test.cpp";

void nothing() {}

// VORN_TEST_EXPERIMENTAL set to 1 unlocks the shuffle options and variables; without it they are
// ignored, as VariablesAreIgnoredWhileLocked shows.
const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};

// Collects the names of test_started events in the order the JSON lines give them.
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
    // Numbers 100 to 139 all have three digits, so sorting the names by text gives back this
    // declared order.
    for (int i = 0; i < 40; ++i) names_.push_back("shuffle::t" + std::to_string(100 + i));
    for (const auto& name : names_)
      entries_.push_back(test_support::make_entry(name, &run<nothing>, file));
    // Pointers are taken after entries_ is complete, so no later growth moves what they point to.
    for (const auto& entry : entries_) table_.push_back(&entry);
  }

  std::vector<std::string> order(std::vector<const char*> args,
                                 std::map<std::string, std::string> env = unlocked) {
    // One thread keeps the start order equal to the scheduled order, and JSON output lets
    // started_order read it.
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
  // A seed of 42 gives an order other than the declared one, and sorting it back shows no test was
  // lost or doubled.
  EXPECT_NE(first, names_);
  auto sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names_);
  EXPECT_NE(order({"--shuffle-seed", "43"}), first);
  auto env = unlocked;
  // The variable gives the same order as the option.
  env["VORN_TEST_SHUFFLE_SEED"] = "42";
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
  auto result = run_in_process(table_, {"-Xexperimental", "--shuffle", "--format=json"}, unlocked);
  // The first JSON line carries the seed drawn for the run.
  const json start = json_lines(result.out).front();
  ASSERT_TRUE(start.contains("shuffle_seed"));
  const std::string seed = std::to_string(start["shuffle_seed"].get<std::uint64_t>());
  // Running again with that seed reproduces the start order.
  EXPECT_EQ(order({"--shuffle-seed", seed.c_str()}),
            started_order(result.out) /* same start order */)
      << "with one thread the order repeats";
  auto pretty = run_in_process(table_, {"-Xexperimental", "--shuffle"}, unlocked);
  // The pretty format prints the seed on its own line after the test count.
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
  // A negative seed is refused with exit status 101 and a message naming the variable and its
  // value.
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err,
            "thread 'main' failed:\nVORN_TEST_SHUFFLE_SEED is `-3`, should be a number\n");
}

}  // namespace
