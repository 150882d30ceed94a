// Typed, generated and fixture tests keep their names wherever names go:
// the lists, CTest, shards and JUnit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "support/report_checks.hpp"
#include "support/subprocess.hpp"
#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

// Typed, generated and fixture names, some with spaces or a comma inside, in sorted order.
// ShardsSplitThem compares this list with a multiset, which iterates sorted.
const std::vector<std::string> discovered_names{
    "discovered::Base::starts_at_one", "discovered::is_small::char",
    "discovered::is_small::short int", "discovered::not_empty::one word",
    "discovered::not_empty::two,words"};

// Runs the executable built from those tests, with optional extra environment.
test_support::ProcessResult run_discovered(
    std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {}) {
  return test_support::run({VORN_DISCOVERED_EXE, std::move(args), std::move(env)});
}

TEST(GeneratedNames, ListsCarryEveryName) {
  // The terse list must give exactly these names in this order. The JSON list needs both
  // -Xexperimental and the variable, and must emit one test_listed event per name.
  EXPECT_THAT(test_support::listed_names(run_discovered({"--list", "--format", "terse"})),
              testing::ElementsAreArray(discovered_names));
  const auto json = run_discovered({"-Xexperimental", "--list", "--format", "json"},
                                   {{"VORN_TEST_EXPERIMENTAL", "1"}});
  for (const std::string& name : discovered_names) {
    EXPECT_THAT(json.out, HasSubstr("{\"event\":\"test_listed\",\"name\":\"" + name + "\""));
  }
}

TEST(GeneratedNames, CtestDiscoversEveryName) {
  // ctest -N only lists the tests in the build tree. Each name must appear after a colon at the
  // end of a line, with spaces and commas intact.
  const auto result = test_support::run({VORN_CTEST, {"-N", "--test-dir", VORN_BINARY_DIR}});
  EXPECT_EQ(result.status, 0);
  for (const std::string& name : discovered_names) {
    EXPECT_THAT(result.out, HasSubstr(": " + name + "\n"));
  }
}

// The shards split the names between them, each once.
TEST(GeneratedNames, ShardsSplitThem) {
  std::multiset<std::string> seen;
  for (const char* index : {"0", "1"}) {
    const auto list = run_discovered({"--list", "--format", "terse"},
                                     {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", index}});
    for (const std::string& name : test_support::listed_names(list)) seen.insert(name);
  }
  // The multiset iterates in sorted order, so equality with the sorted list shows that shards 0
  // and 1 of 2 together list every name exactly once.
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end()), discovered_names);
}

TEST(GeneratedNames, JunitCarriesThem) {
  const std::string path = testing::TempDir() + "generated_names.xml";
  // VORN_TEST_OUTPUT writes the JUnit file, and xmllint must find nothing wrong with it.
  // junitparser shows each name split at its last "::" into class and case.
  const auto result = run_discovered({}, {{"VORN_TEST_OUTPUT", "junit:" + path}});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(test_support::xmllint_complaint(path), "");
  const auto cases = test_support::junitparser_cases(path);
  EXPECT_EQ(cases.out,
            "discovered::Base starts_at_one passed\n"
            "discovered::is_small char passed\n"
            "discovered::is_small short int passed\n"
            "discovered::not_empty one word passed\n"
            "discovered::not_empty two,words passed\n");
}

}  // namespace
