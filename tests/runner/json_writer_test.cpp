// The writer of JSON Lines objects.
#include "report/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace vorn_test::detail;

TEST(JsonWriter, EscapesEveryKeyAndValue) {
  // The constructor's argument becomes the "event" key. Quotes, backslashes and newlines in keys
  // and values must be escaped, the invalid byte replaced, and the largest 64-bit unsigned value
  // kept exactly. The line must end in a newline so it is one JSON Lines record.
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

}  // namespace
