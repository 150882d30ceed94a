// CTest discovery of the test executables: every name whole, and CTest's
// verdict from the exit status alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/report_checks.hpp"
#include "support/subprocess.hpp"

namespace {

using test_support::run;
using testing::HasSubstr;

// ctest -N lists the tests without running them. Names with brackets, commas, "]=]" and spaces
// must each appear whole after ": ".
TEST(Discovery, CtestListsEveryNameWhole) {
  auto result = run({VORN_CTEST, {"-N", "--test-dir", VORN_BINARY_DIR}});
  EXPECT_EQ(result.status, 0);
  for (const char* name :
       {"odd::[brackets]", "odd::comma,separated", "odd::end]=]bracket", "odd::with space",
        "tests::applies_korvane_fields", "tests::run_relocation_is_image_relative",
        "tests::section_alignment_uses_absolute_image_address"}) {
    EXPECT_THAT(result.out, HasSubstr(std::string(": ") + name + "\n")) << name;
  }
}

// CTest's verdict on a discovered test comes from the test's exit status,
// whatever the test prints: the listing script run on a fixture whose tests
// print other verdicts, then CTest on what it wrote.
struct VerdictRun {
  const char* mode;
  std::map<std::string, std::optional<std::string>> environment;
  // Written inside a [==[ ]==] bracket argument, so it may hold ";" to separate list items.
  const char* extra_args;  // the discovery's EXTRA_ARGS, a CMake list
};

// Writes the discovery script's settings, runs the script with cmake -P to produce tests.cmake,
// and appends one extra test to it. It then runs ctest in that directory and returns one "name
// verdict" line per test that ctest reports.
std::string ctest_verdicts(const VerdictRun& run_case) {
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("ctest_verdict_" + std::string(run_case.mode));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream settings(dir / "settings.cmake");
    // CMake bracket arguments take their content literally up to the matching ]==], so paths and
    // arguments need no escaping unless they contain that closing sequence.
    settings << "set(TEST_EXTRA_ARGS [==[" << run_case.extra_args << "]==])\n"
             << "set(TEST_WORKING_DIRECTORY [==[" << dir.string() << "]==])\n"
             << "set(TEST_PREFIX \"\")\nset(TEST_SUFFIX \"\")\nset(TEST_PROPERTIES \"\")\n"
             << "set(TEST_LIST verdict_TESTS)\nset(TEST_DISCOVERY_TIMEOUT 5)\n"
             << "set(TESTS_FILE [==[" << (dir / "tests.cmake").string() << "]==])\n"
             << "set(TEST_EXECUTABLE [==[" << VORN_CTEST_VERDICT_EXE << "]==])\n";
    // ctest --test-dir reads CTestTestfile.cmake, which only pulls in the generated test list.
    std::ofstream(dir / "CTestTestfile.cmake")
        << "include([==[" << (dir / "tests.cmake").string() << "]==])\n";
  }
  const auto listed =
      run({VORN_CMAKE,
           {"-DTEST_SETTINGS=" + (dir / "settings.cmake").string(), "-P", VORN_DISCOVERY_SCRIPT}});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // A test renamed since the listing: its run selects no test.
  std::string tests = test_support::read_file((dir / "tests.cmake").string());
  // Copies tests.cmake from its start through the ")\n" closing the first set_tests_properties
  // call. Every "fails_naming_a_skip" in the copy is then renamed (19 is that name's length).
  // Appending the copy adds a CTest test whose command names a test the executable lacks, so it
  // must fail.
  std::string renamed = tests.substr(0, tests.find(")\n", tests.find("set_tests_properties")) + 2);
  for (std::size_t at; (at = renamed.find("fails_naming_a_skip")) != std::string::npos;) {
    renamed.replace(at, 19, "renamed_since_listed");
  }
  std::ofstream(dir / "tests.cmake", std::ios::app) << renamed;
  const auto ctest = run({VORN_CTEST, {"--test-dir", dir.string()}, run_case.environment});
  // Some tests are expected to fail, so ctest's own status must be nonzero.
  EXPECT_NE(ctest.status, 0) << ctest.out;
  // "  1/6 Test #1: verdict::ignored ......   ***Skipped   0.00 sec" as "verdict::ignored Skipped".
  static const std::regex line(R"(Test +#[0-9]+: (\S+) \.+ *(\*\*\*)?(\w+))");
  std::string verdicts;
  // Group 1 is the test name and group 3 the verdict word; the optional "***" before it is
  // skipped.
  for (std::sregex_iterator at(ctest.out.begin(), ctest.out.end(), line), end; at != end; ++at) {
    verdicts += (*at)[1].str() + " " + (*at)[3].str() + "\n";
  }
  return verdicts;
}

TEST(Discovery, CtestVerdictComesFromTheExitStatus) {
  // Threads against separate processes, each with and without --nocapture passed through the
  // discovery's extra arguments.
  const VerdictRun runs[] = {
      {"threads", {}, ""},
      {"processes", {{"VORN_TEST_PROCESSES", "1"}}, ""},
      {"no_capture", {}, "--nocapture"},
      {"no_capture_processes", {{"VORN_TEST_PROCESSES", "1"}}, "--nocapture"},
  };
  for (const VerdictRun& run_case : runs) {
    SCOPED_TRACE(run_case.mode);
    std::vector<std::string> verdicts;
    const std::string text = ctest_verdicts(run_case);
    // Splits the text into lines; it relies on every line ending in '\n', as built above.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      verdicts.push_back(text.substr(at, end - at));
    }
    // Sorting makes the comparison independent of the order in which ctest reports the tests.
    std::sort(verdicts.begin(), verdicts.end());
    EXPECT_THAT(verdicts,
                testing::ElementsAre(
                    "verdict::fails_naming_a_skip Failed", "verdict::fails_printing_a_skip Failed",
                    "verdict::ignored Skipped", "verdict::passes_printing_a_failure Passed",
                    "verdict::passes_printing_no_tests Passed",
                    "verdict::renamed_since_listed Failed", "verdict::skips_at_run_time Skipped"))
        << text;
  }
}

// The skip status is the runner's only on request, and only when every
// selected test was ignored.
TEST(Discovery, SkipStatusOnlyWhenEveryTestIsIgnored) {
  struct StatusCase {
    std::vector<std::string> args;
    const char* skip_status;  // VORN_TEST_SKIP_STATUS, or null
    int status;
  };
  // The skip status is used only when it is set and every selected test was ignored or skipped at
  // run time. A mix with a pass gives 0, a failure gives 101, and selecting no test gives 0. The
  // values 101, 0 and 256 give 101, while 3 and 77 are used as given.
  const StatusCase cases[] = {
      {{"--exact", "verdict::ignored"}, nullptr, 0},
      {{"--exact", "verdict::ignored"}, "77", 77},
      {{"--exact", "verdict::skips_at_run_time"}, "77", 77},
      {{"--exact", "verdict::skips_at_run_time"}, "3", 3},
      {{"verdict::ignored", "verdict::passes_printing_a_failure"}, "77", 0},
      {{"verdict::skips", "verdict::fails_naming"}, "77", 101},
      {{"--exact", "verdict::none"}, "77", 0},
      {{"--exact", "verdict::ignored"}, "101", 101},
      {{"--exact", "verdict::ignored"}, "0", 101},
      {{"--exact", "verdict::ignored"}, "256", 101},
  };
  for (const StatusCase& c : cases) {
    // Each case is checked both in threads and in separate processes.
    for (const char* processes : {"0", "1"}) {
      std::map<std::string, std::optional<std::string>> environment{
          {"VORN_TEST_PROCESSES", processes}};
      if (c.skip_status != nullptr) environment["VORN_TEST_SKIP_STATUS"] = c.skip_status;
      const auto result = run({VORN_CTEST_VERDICT_EXE, c.args, environment});
      EXPECT_EQ(result.status, c.status)
          << c.args.back() << " " << (c.skip_status ? c.skip_status : "unset") << " " << processes
          << "\n"
          << result.out << result.err;
    }
  }
  // A value that is not a number must be refused with a message that names the variable.
  const auto refused = run(
      {VORN_CTEST_VERDICT_EXE, {"--exact", "verdict::ignored"}, {{"VORN_TEST_SKIP_STATUS", "x"}}});
  EXPECT_THAT(refused.err, HasSubstr("VORN_TEST_SKIP_STATUS"));
}

}  // namespace
