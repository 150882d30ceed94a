// The planner on its own: settings and an environment in, a plan or the
// first refusal out, without running anything.
#include "run/run_plan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "report/format_table.hpp"

namespace {

using vorn_test::detail::check_run;
using vorn_test::detail::ColourChoice;
using vorn_test::detail::Environment;
using vorn_test::detail::plan_run;
using vorn_test::detail::PlanContext;
using vorn_test::detail::RunPlan;
using vorn_test::detail::RunSettings;

using Variables = std::map<std::string, std::string>;

Environment environment_of(const Variables& variables) {
  // The lambda holds `variables` by reference, so the map must outlive each call. Temporaries such
  // as environment_of({}) work only because plan_run is called in the same full expression. An
  // unset name gives nullptr.
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

PlanContext context(bool terminal = false) {
  // Pairs the machine-readable format table with whether stdout counts as a terminal.
  return {vorn_test::detail::machine_formats(), terminal};
}

RunPlan planned(RunSettings settings, const Variables& variables, bool terminal = false) {
  auto plan = plan_run(std::move(settings), environment_of(variables), {}, context(terminal));
  // A refusal fails the current test, and a default RunPlan is returned so the caller can
  // continue.
  EXPECT_TRUE(plan.has_value()) << plan.error();
  return plan ? *plan : RunPlan{};
}

struct ColourCase {
  const char* label;
  ColourChoice choice;
  bool capture_off;  // VORN_TEST_NOCAPTURE=1
  bool terminal;
  bool colour;
};

// gtest uses this to show a parameter's label in failure output instead of its bytes.
void PrintTo(const ColourCase& row, std::ostream* out) { *out << row.label; }

class PlanColour : public testing::TestWithParam<ColourCase> {};

TEST_P(PlanColour, FollowsTheChoiceTheCaptureAndTheConsole) {
  const ColourCase& row = GetParam();
  RunSettings settings;
  settings.colour = row.choice;
  // TERM is set in every row so the plan's copy can be checked; it is passed through unchanged.
  Variables variables{{"TERM", "vorn-colour"}};
  if (row.capture_off) variables["VORN_TEST_NOCAPTURE"] = "1";
  const RunPlan plan = planned(settings, variables, row.terminal);
  EXPECT_EQ(plan.colour, row.colour);
  EXPECT_EQ(plan.term, "vorn-colour");
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PlanColour,
    testing::Values(ColourCase{"auto_terminal", ColourChoice::automatic, false, true, true},
                    ColourCase{"auto_pipe", ColourChoice::automatic, false, false, false},
                    ColourCase{"auto_capture_off", ColourChoice::automatic, true, true, false},
                    ColourCase{"always_pipe", ColourChoice::always, true, false, true},
                    ColourCase{"never_terminal", ColourChoice::never, false, true, false}),
    [](const auto& info) { return std::string(info.param.label); });

// An unset TERM stays nullopt rather than becoming an empty string.
TEST(PlanColour, UnsetTermStaysUnset) { EXPECT_FALSE(planned({}, {}).term.has_value()); }

TEST(PlanFormats, MachineDocumentComesFromTheHandedNames) {
  for (const auto& format : vorn_test::detail::machine_formats()) {
    RunSettings settings;
    settings.format = format.name;
    const RunPlan plan = planned(settings, {});
    ASSERT_NE(plan.machine_document, nullptr) << format.name;
    EXPECT_EQ(plan.machine_document->name, format.name);
  }
  // With default settings no machine document is chosen.
  EXPECT_EQ(planned({}, {}).machine_document, nullptr);
  // A lower layer knows only what it is handed: with no names, nothing is a document.
  RunSettings junit;
  junit.format = "junit";
  // An empty PlanContext has no format table, so even "junit" is not recognised as a document.
  auto plan = plan_run(junit, environment_of({}), {}, PlanContext{});
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->machine_document, nullptr);
}

struct RefusalCase {
  const char* label;
  std::string_view format;
  Variables variables;
  const char* refusal;  // the start of the message; null: accepted
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.label; }

class PlanRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(PlanRefusal, FirstRefusalInTheDocumentedOrder) {
  const RefusalCase& row = GetParam();
  RunSettings settings;
  settings.format = row.format;
  const RunPlan plan = planned(settings, row.variables);
  // Refusals come from check_run on an already built plan, not from plan_run.
  const auto checked = check_run(plan, context());
  if (row.refusal == nullptr) {
    EXPECT_TRUE(checked.has_value()) << checked.error();
    return;
  }
  ASSERT_FALSE(checked.has_value());
  // Only the start of the message is compared, so the rows need not spell out the whole text.
  EXPECT_EQ(checked.error().substr(0, std::string_view(row.refusal).size()), row.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRefusal,
    testing::Values(RefusalCase{"plain", "pretty", {{"VORN_TEST_OUTPUT", "json:r.json"}}, nullptr},
                    RefusalCase{"json_repeated", "json", {{"VORN_TEST_REPEAT", "3"}}, nullptr},
                    RefusalCase{"capture_off",
                                "json",
                                {{"VORN_TEST_NOCAPTURE", "1"}},
                                "--format json needs captured output"},
                    RefusalCase{"junit_repeated",
                                "junit",
                                {{"VORN_TEST_REPEAT", "until-failure"}},
                                "--format junit writes one document"},
                    RefusalCase{"capture_before_repeat",
                                "junit",
                                {{"VORN_TEST_NOCAPTURE", "1"}, {"VORN_TEST_REPEAT", "2"}},
                                "--format junit needs captured output"},
                    RefusalCase{
                        "file_format",
                        "pretty",
                        {{"VORN_TEST_OUTPUT", "junit:a.xml,pretty:b.txt"}},
                        "the report file format `pretty` of VORN_TEST_OUTPUT is not one of json, "
                        "junit"},
                    RefusalCase{"repeat_before_file_format",
                                "junit",
                                {{"VORN_TEST_OUTPUT", "tap:b"}, {"VORN_TEST_REPEAT", "2"}},
                                "--format junit writes one document"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PlanRefusal, RepeatRefusesEveryWholeDocumentOnStandardOutput) {
  for (const auto& format : vorn_test::detail::machine_formats()) {
    RunSettings settings;
    settings.format = format.name;
    const auto checked = check_run(planned(settings, {{"VORN_TEST_REPEAT", "2"}}), context());
    // Only formats marked whole_document are refused under repeat; the rest are accepted.
    EXPECT_EQ(checked.has_value(), !format.whole_document) << format.name;
    if (!checked) {
      EXPECT_EQ(checked.error(), "--format " + std::string(format.name) +
                                     " writes one document, not one per pass of VORN_TEST_REPEAT "
                                     "(write each pass's to a file with VORN_TEST_OUTPUT=" +
                                     std::string(format.name) + ":PATH instead)");
    }
  }
}

TEST(PlanErrors, ShardBeforeReportFilesBeforeThreads) {
  // All four variables are bad; each step checks that the next refusal in order is reported.
  const Variables all_bad{{"TEST_TOTAL_SHARDS", "0"},
                          {"TEST_SHARD_INDEX", "0"},
                          {"VORN_TEST_OUTPUT", "junit"},
                          {"VORN_TEST_THREADS", "none"}};
  const std::array<std::pair<const char*, const char*>, 3> order{{
      {"TEST_TOTAL_SHARDS", "TEST_TOTAL_SHARDS is `0`"},
      {"VORN_TEST_OUTPUT", "VORN_TEST_OUTPUT is `junit`"},
      {"VORN_TEST_THREADS", "VORN_TEST_THREADS is `none`"},
  }};
  Variables variables = all_bad;
  for (const auto& [name, message] : order) {
    auto plan = plan_run({}, environment_of(variables), {}, context());
    ASSERT_FALSE(plan.has_value()) << name;
    // rfind(message, 0) == 0 means the error starts with message.
    EXPECT_EQ(plan.error().rfind(message, 0), 0U) << plan.error();
    variables.erase(name);
    // The shard index is removed with the total, so the shard settings leave as a pair.
    if (std::string_view(name) == "TEST_TOTAL_SHARDS") variables.erase("TEST_SHARD_INDEX");
  }
  // With every bad variable gone the plan succeeds, so each refusal above came from the variable
  // just removed.
  EXPECT_TRUE(plan_run({}, environment_of(variables), {}, context()).has_value());
}

TEST(PlanErrors, AListReadsNoRunVariables) {
  RunSettings settings;
  settings.list = true;
  // A list ignores these bad values: no refusal, no report files and a single thread.
  const RunPlan plan =
      planned(settings, {{"VORN_TEST_OUTPUT", "junit"}, {"VORN_TEST_THREADS", "none"}});
  EXPECT_TRUE(plan.report_files.empty());
  EXPECT_EQ(plan.threads, 1U);
}

TEST(PlanEngine, EngineVariablesReachTheSettings) {
  // Engine variables map onto the plan: TESTBRIDGE_TEST_ONLY becomes the required filter, the
  // GTEST_* pair the shard, and XML_OUTPUT_FILE a junit report file.
  const RunPlan plan = planned({}, {{"TESTBRIDGE_TEST_ONLY", "tests::*"},
                                    {"GTEST_TOTAL_SHARDS", "3"},
                                    {"GTEST_SHARD_INDEX", "2"},
                                    {"XML_OUTPUT_FILE", "out.xml"}});
  EXPECT_EQ(plan.settings.required_filter, "tests::*");
  ASSERT_TRUE(plan.settings.shard.has_value());
  EXPECT_EQ(plan.settings.shard->index, 2U);
  EXPECT_EQ(plan.settings.shard->total, 3U);
  ASSERT_EQ(plan.report_files.size(), 1U);
  EXPECT_EQ(plan.report_files[0].format, "junit");
  EXPECT_EQ(plan.report_files[0].path, "out.xml");
}

}  // namespace
