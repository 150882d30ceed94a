// The format table as the command line, its help and its refusals read it.
#include "report/format_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/command_line.hpp"
#include "support/format_list.hpp"

namespace {

using namespace vorn_test::detail;
using testing::HasSubstr;

TEST(FormatTable, EveryRowIsNamedInTheHelpAndTheRefusal) {
  // help_text and format_refusal are both built from format_names(), so every row of format_rows()
  // must show up in each.
  const std::string help = help_text("tests", format_names());
  const std::string refusal = format_refusal(format_names(), "x");
  for (const FormatRow& row : format_rows()) {
    EXPECT_THAT(help, HasSubstr(std::string(row.name.name) + " = ")) << row.name.name;
    EXPECT_THAT(refusal, HasSubstr(std::string(row.name.name))) << row.name.name;
    // format_row must hand back the table's own row, compared by address, not an equal copy.
    EXPECT_EQ(&format_row(row.name.name), &row);
  }
  EXPECT_EQ(refusal, "argument for --format must be " + test_support::format_choice() + " (was x)");
  EXPECT_THAT(help, HasSubstr("--format " + test_support::format_alternatives()));
}

TEST(FormatTable, CommandLineAcceptsEveryRowByName) {
  // Each row's name must parse through parse_command_line with -Xexperimental and arrive unchanged
  // in settings.format.
  for (const FormatRow& row : format_rows()) {
    const std::string option = "--format=" + std::string(row.name.name);
    const char* args[] = {"tests", "-Xexperimental", option.c_str()};
    const auto parsed = parse_command_line(args, {true, format_names()});
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->settings.format, row.name.name);
  }
}

}  // namespace
