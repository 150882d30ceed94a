// The test engine's name filter (TESTBRIDGE_TEST_ONLY): a substring, or a
// pattern over the whole name with `*`; one that selects nothing of the
// whole table fails the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/entries.hpp"
#include "support/in_process.hpp"

namespace {

using test_support::run;
using test_support::run_in_process;
using vorn_test::TestEntry;

// The source file recorded in each entry below.
constexpr std::string_view file = "tests/runner/engine_filter_test.cpp";

void nothing() {}

// Four tests: two share the last segment "first" in different modules, and one has an extra middle
// segment, so patterns can be checked across "::".
constexpr TestEntry first = test_support::make_entry("tests::first", &run<nothing>, file);
constexpr TestEntry second = test_support::make_entry("tests::second", &run<nothing>, file);
constexpr TestEntry nested = test_support::make_entry("tests::deep::third", &run<nothing>, file);
constexpr TestEntry other = test_support::make_entry("other::first", &run<nothing>, file);
const std::vector<const TestEntry*> table{&first, &second, &nested, &other};

// Expected --list output: one line per name, then a blank line only if there are names, then the
// count, singular for one. listing({}) gives just "0 tests, 0 benchmarks\n".
std::string listing(std::initializer_list<std::string_view> names) {
  std::string text;
  for (std::string_view name : names) text += std::string(name) + ": test\n";
  return text + (names.size() == 0 ? "" : "\n") + std::to_string(names.size()) +
         (names.size() == 1 ? " test" : " tests") + ", 0 benchmarks\n";
}

// With a `*`, the pattern must match the whole name, and `*` also spans "::": "t*s*d" matches
// tests::second and tests::deep::third, and "**" matches like "*".
TEST(EngineFilter, WildcardsSpanTheWholeName) {
  const struct {
    const char* filter;
    std::string listed;
  } cases[] = {
      {"tests::*", listing({"tests::first", "tests::second", "tests::deep::third"})},
      {"*::first", listing({"tests::first", "other::first"})},
      {"*first", listing({"tests::first", "other::first"})},
      {"tests::*::third", listing({"tests::deep::third"})},
      {"t*s*d", listing({"tests::second", "tests::deep::third"})},
      {"*", listing({"tests::first", "tests::second", "tests::deep::third", "other::first"})},
      {"**::se*nd*", listing({"tests::second"})},
      {"first", listing({"tests::first", "other::first"})},  // no `*`: a substring
  };
  for (const auto& c : cases) {
    auto result = run_in_process(table, {"--list"}, {{"TESTBRIDGE_TEST_ONLY", c.filter}});
    EXPECT_EQ(result.status, 0) << c.filter << result.err;
    EXPECT_EQ(result.out, c.listed) << c.filter;
  }
}

TEST(EngineFilter, SelectingNothingOfTheTableFails) {
  // Each filter is tried both for a run and for --list. "first*" selects nothing because the whole
  // name must start with "first". "tests::" has no `*`, so it is a substring matching three names
  // and the run passes. The others must exit 101, naming the filter and the table's size of 4,
  // with nothing on standard output.
  for (const char* filter : {"tests::*::fourth", "*::fourth", "tests::", "first*", "nothing"}) {
    for (std::vector<const char*> args : {std::vector<const char*>{}, {"--list"}}) {
      auto result = run_in_process(table, args, {{"TESTBRIDGE_TEST_ONLY", filter}});
      if (std::string_view(filter) == "tests::") {
        EXPECT_EQ(result.status, 0) << "a substring of three names";
        continue;
      }
      EXPECT_EQ(result.status, 101) << filter;
      EXPECT_EQ(result.err, "error: TESTBRIDGE_TEST_ONLY `" + std::string(filter) +
                                "` selects no test of this program's table (4 tests)\n");
      EXPECT_EQ(result.out, "") << "no test ran";
    }
  }
}

// A shard, or the command line's filters, leaving nothing is no error: the
// engine's filter still names tests of the table.
TEST(EngineFilter, NothingLeftAfterShardOrCommandLineIsNoError) {
  // "*third" selects one test, and shard 1 of 2 receives none of it: all 4 count as filtered out,
  // and the status is still 0.
  auto sharded = run_in_process(
      table, {},
      {{"TESTBRIDGE_TEST_ONLY", "*third"}, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}});
  EXPECT_EQ(sharded.status, 0) << sharded.err;
  EXPECT_THAT(sharded.out, testing::HasSubstr("0 passed; 0 failed; 0 ignored; 0 measured; 4 "
                                              "filtered out"));
  // "*first" selects two tests and the command-line filter "second" keeps neither, yet the run
  // still succeeds.
  auto filtered = run_in_process(table, {"second"}, {{"TESTBRIDGE_TEST_ONLY", "*first"}});
  EXPECT_EQ(filtered.status, 0) << filtered.err;
}

}  // namespace
