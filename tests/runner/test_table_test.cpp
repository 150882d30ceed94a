// The test table is the runner's input: names it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/entries.hpp"
#include "support/in_process.hpp"

namespace {

void pass() {}

// The test table is the runner's input.
struct TableCase {
  const char* name;
  std::vector<std::string_view> names;
  std::string err;
};

// Each bad table is run under both --list and --exact, and each run must exit 101 with exactly the
// expected message on stderr and nothing at all on stdout.
TEST(TestTable, BadNamesAreRefused) {
  const std::vector<TableCase> cases{
      {"empty", {"a::one", ""}, "error: invalid test table: entry 1 has an empty name\n"},
      {"not_utf8",
       {"a::\xff"},
       "error: invalid test table: entry 0 has a name that is not valid UTF-8: "
       "`a::\xef\xbf\xbd`\n"},
      {"newline",
       {"a::b\ntest result: ok"},
       "error: invalid test table: entry 0 has a name with a control character: "
       "`a::b\\u{0a}test result: ok`\n"},
      {"delete",
       {"a::\x7f"},
       "error: invalid test table: entry 0 has a name with a control "
       "character: `a::\\u{7f}`\n"},
      {"c1_control",
       {"a::\xc2\x85"},
       "error: invalid test table: entry 0 has a name with a "
       "control character: `a::\\u{85}`\n"},
      {"duplicate",
       {"a::one", "a::two", "a::one"},
       "error: invalid test table: the name `a::one` appears more than once\n"},
  };
  for (const TableCase& c : cases) {
    std::vector<vorn_test::TestEntry> entries;
    for (std::string_view name : c.names)
      entries.push_back(test_support::make_entry(name, &test_support::run<pass>, "table.cpp"));
    // Pointers are taken only after entries is fully built, because pushing to the vector while
    // collecting them could reallocate it and leave them dangling.
    std::vector<const vorn_test::TestEntry*> table;
    for (const auto& e : entries) table.push_back(&e);
    for (const char* mode : {"--list", "--exact"}) {
      const auto result = test_support::run_in_process(table, {mode});
      EXPECT_EQ(result.status, 101) << c.name;
      EXPECT_EQ(result.err, c.err) << c.name;
      EXPECT_EQ(result.out, "") << c.name;
    }
  }
  // A name with valid multi-byte UTF-8 runs and exits 0, so only bad encoding and control
  // characters are refused, not non-ASCII text.
  const vorn_test::TestEntry accented =
      test_support::make_entry("a::\xc3\xa9t\xc3\xa9", &test_support::run<pass>, "table.cpp");
  EXPECT_EQ(test_support::run_in_process({&accented}, {}).status, 0);
}

}  // namespace
