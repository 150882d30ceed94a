// --report-time: result lines carry their time.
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

// Source path recorded in both entries below.
constexpr std::string_view file = "tests/runner/report_time_test.cpp";

void nothing() {}
void prints_awkward() {
  std::cout << "ctl\x01 amp& lt< quote\" bad\xff nonchar\xef\xbf\xbe tab\t\n";
  vorn_test::check(false, "fails <here> & \"there\"");
}

// Runs `nothing`, so this entry passes and gives the pretty-mode "ok" line.
constexpr TestEntry ok_entry = test_support::make_entry("suite::passes", &run<nothing>, file);
constexpr TestEntry awkward =
    test_support::make_entry("suite::awkward", &run<prints_awkward>, file);

// Both runs pass this variable together with -Xexperimental, which is the flag that turns
// --report-time on here.
const std::map<std::string, std::string> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};

TEST(ReportTime, ResultLinesCarryTheirTime) {
  auto pretty = run_in_process({&ok_entry}, {"-Xexperimental", "--report-time"}, unlocked);
  // The time is seconds with at least one whole digit and exactly three decimals, e.g. "<0.002s>",
  // placed after the outcome and before the newline.
  EXPECT_THAT(pretty.out,
              testing::ContainsRegex("test suite::passes \\.\\.\\. ok <[0-9]+\\.[0-9]{3}s>\n"));
  // Terse mode (-q) prints only failing tests by name, so the failing entry is the one used here.
  auto terse = run_in_process({&awkward}, {"-Xexperimental", "--report-time", "-q"}, unlocked);
  EXPECT_THAT(terse.out,
              testing::ContainsRegex("suite::awkward --- FAILED <[0-9]+\\.[0-9]{3}s>\n"));
}

}  // namespace
