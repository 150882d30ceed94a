// The module's registered unit tests: names, fields, and source positions
// that match the module's source, and the report of a wrong constant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.hpp"
#include "vorn_test/vorn_test.hpp"

namespace {

using testing::HasSubstr;

// Returns the file's lines with their newlines removed. A file that cannot be opened gives an
// empty vector, which fails the size assertion in the positions test.
std::vector<std::string> source_lines(const std::string& relative) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/" + relative);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// On an error from registered_tests this records a nonfatal failure and returns an empty span.
// Loops over the table then run zero times instead of crashing.
std::span<const vorn_test::TestEntry* const> table() {
  auto tests = vorn_test::registered_tests();
  EXPECT_TRUE(tests.has_value()) << tests.error();
  return tests.value_or(std::span<const vorn_test::TestEntry* const>{});
}

// The expected order is the names sorted, so a new test changes the indices that follow it as well
// as the count.
TEST(UnitTestTable, HoldsThreeEntriesInNameOrder) {
  const auto entries = table();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]->name, "tests::applies_korvane_fields");
  EXPECT_EQ(entries[1]->name, "tests::run_relocation_is_image_relative");
  EXPECT_EQ(entries[2]->name, "tests::section_alignment_uses_absolute_image_address");
  for (const auto* entry : entries) {
    EXPECT_FALSE(entry->ignore.ignored);
    EXPECT_TRUE(entry->ignore.reason.empty());
    EXPECT_EQ(entry->expected_failure.mode, vorn_test::ExpectedFailure::Mode::none);
    EXPECT_EQ(entry->kind, vorn_test::TestKind::unit);
  }
}

// The compiler's positions, read against the file: each names the test's
// name where its VORN_TEST declaration spells it.
TEST(UnitTestTable, PositionsAreTheTestNamesInTheSource) {
  for (const auto* entry : table()) {
    const auto& position = entry->position;
    EXPECT_EQ(position.file, "vorn-elf/src/lib.cpp");
    const auto lines = source_lines(std::string(position.file));
    // position.line is 1-based, so this check keeps lines[line - 1] in range.
    ASSERT_GE(lines.size(), position.line) << position.file;
    ASSERT_EQ(position.line, position.end_line);
    const std::string& line = lines[position.line - 1];
    // The function is the text after the last "::": "tests::applies_korvane_fields" gives
    // "applies_korvane_fields".
    const std::string function(entry->name.substr(entry->name.rfind("::") + 2));
    // Columns are 1-based, and column - 1 below would wrap for a column of 0.
    ASSERT_GE(position.column, 1u);
    // end_column is exclusive. With "VORN_TEST(" (10 characters) before the name, column is 11. A
    // 22-character name gives end_column 33, and index 32 is the ')' checked below.
    EXPECT_EQ(line.substr(position.column - 1, position.end_column - position.column), function)
        << entry->name << " at line " << position.line;
    EXPECT_EQ(line.substr(0, position.column - 1), "VORN_TEST(") << "a declaration, not a use";
    EXPECT_EQ(line[position.end_column - 1], ')') << "the whole name";
  }
}

TEST(UnitTestTable, EntriesPassWhenRun) {
  for (const auto* entry : table()) {
    EXPECT_TRUE(entry->run().passed) << entry->name;
  }
}

// The module's first check against a wrong constant, and a failing call.
TEST(UnitTestTable, WrongConstantFailsWithLeftAndRight) {
  // Runs the fixture program on one test thread, with FIXTURE_TABLE chosen so that one test
  // compares a wrong constant and another calls a function that fails.
  auto result = test_support::run(
      {VORN_FIXTURE_EXE, {"--test-threads", "1"}, {{"FIXTURE_TABLE", "wrong_constant"}}});
  // 101 is the status for a run with failed tests, as in the other runner tests.
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("test tests::applies_korvane_fields ... FAILED\n"));
  EXPECT_THAT(result.out, HasSubstr("test tests::passes ... ok\n"));
  EXPECT_THAT(result.out, HasSubstr("---- tests::applies_korvane_fields stdout ----\n"
                                    "thread 'tests::applies_korvane_fields' failed at "
                                    "tests/fixtures/runner_fixture.cpp:"));
  EXPECT_THAT(result.out, HasSubstr("check failed: left == right\n  left: 4294622430\n"
                                    " right: 4294622431\n"));
  EXPECT_THAT(result.out, HasSubstr("call had to succeed but returned an error: "
                                    "Link(\"relocation outside section\")\n"));
  // The summary counts both failures, the wrong constant and the failing call, against the single
  // passing test.
  EXPECT_THAT(result.out, HasSubstr("\nfailures:\n    tests::applies_korvane_fields\n"
                                    "    tests::failing_call\n\ntest result: FAILED. 1 passed; "
                                    "2 failed; 0 ignored; 0 measured; 0 filtered out;"));
}

}  // namespace
