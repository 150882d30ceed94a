// The module's test table: names, fields, and source positions that match
// the module's source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_entry.hpp"

namespace {

std::vector<std::string> source_lines(const std::string& relative) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/" + relative);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UnitTestTable, HoldsThreeEntriesInNameOrder) {
  const auto table = vorn_elf::tests::table();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0]->name, "tests::applies_korvane_fields");
  EXPECT_EQ(table[1]->name, "tests::run_relocation_is_image_relative");
  EXPECT_EQ(table[2]->name, "tests::section_alignment_uses_absolute_image_address");
  for (const auto* entry : table) {
    EXPECT_FALSE(entry->ignore.ignored);
    EXPECT_TRUE(entry->ignore.reason.empty());
    EXPECT_EQ(entry->expected_failure.mode, vorn_test::ExpectedFailure::Mode::none);
    EXPECT_EQ(entry->kind, vorn_test::TestKind::unit);
  }
}

TEST(UnitTestTable, PositionsNameTheTestFunctions) {
  for (const auto* entry : vorn_elf::tests::table()) {
    const auto& position = entry->position;
    const auto lines = source_lines(std::string(position.file));
    ASSERT_GE(lines.size(), position.line) << position.file;
    ASSERT_EQ(position.line, position.end_line);
    const std::string& line = lines[position.line - 1];
    const std::string function(entry->name.substr(entry->name.rfind("::") + 2));
    ASSERT_GE(position.column, 1u);
    EXPECT_EQ(line.substr(position.column - 1, position.end_column - position.column), function)
        << entry->name << " at line " << position.line;
    EXPECT_EQ(line.substr(0, position.column - 1), "void ") << "a definition, not a use";
  }
}

TEST(UnitTestTable, EntriesPassWhenRun) {
  for (const auto* entry : vorn_elf::tests::table()) {
    EXPECT_TRUE(entry->run().passed) << entry->name;
  }
}

}  // namespace
