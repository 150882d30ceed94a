// The format table as the command line, its help and its refusals read it,
// and the writers that the machine formats build their documents with.
#include "report/format_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "report/json_writer.hpp"
#include "report/xml_writer.hpp"

namespace {

using namespace vorn_test::detail;
using testing::HasSubstr;

TEST(FormatTable, EveryRowIsNamedInTheHelpAndTheRefusal) {
  const std::string help = help_text("tests", format_names());
  const std::string refusal = format_refusal(format_names(), "x");
  for (const FormatRow& row : format_rows()) {
    EXPECT_THAT(help, HasSubstr(std::string(row.name.name) + " = ")) << row.name.name;
    EXPECT_THAT(refusal, HasSubstr(std::string(row.name.name))) << row.name.name;
    EXPECT_EQ(&format_row(row.name.name), &row);
  }
  EXPECT_EQ(refusal, "argument for --format must be pretty, terse, json or junit (was x)");
  EXPECT_THAT(help, HasSubstr("--format pretty|terse|json|junit"));
}

TEST(FormatTable, CommandLineAcceptsEveryRowByName) {
  for (const FormatRow& row : format_rows()) {
    const std::string option = "--format=" + std::string(row.name.name);
    const char* args[] = {"tests", "-Xexperimental", option.c_str()};
    const auto parsed = parse_command_line(args, {true, format_names()});
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->settings.format, row.name.name);
  }
}

TEST(JsonObject, EscapesEveryKeyAndValue) {
  const std::string line = JsonObject("run\"started")
                               .string("na\"me", "quote\" back\\ nl\n bad\xff")
                               .number("count", 18446744073709551615u)
                               .boolean("flag", true)
                               .line();
  ASSERT_EQ(line.back(), '\n');
  const auto parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["event"], "run\"started");
  EXPECT_EQ(parsed["na\"me"], "quote\" back\\ nl\n bad\xef\xbf\xbd");
  EXPECT_EQ(parsed["count"], 18446744073709551615u);
  EXPECT_EQ(parsed["flag"], true);
}

TEST(XmlWriter, EscapesAttributesAndTextAndNestsElements) {
  XmlWriter inner(1);
  inner.open("case").attribute("name", "a\"<&>\n").close();
  XmlWriter xml;
  xml.declaration().open("suite").append(inner).open("out").text("x < y & \x01").close().close();
  EXPECT_EQ(xml.document(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<suite>\n"
            "  <case name=\"a&quot;&lt;&amp;&gt;&#10;\"/>\n"
            "  <out>x &lt; y &amp; \xef\xbf\xbd</out>\n"
            "</suite>\n");
}

}  // namespace
