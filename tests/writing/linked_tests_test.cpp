// Registered tests found wherever they are linked: the executable, shared
// libraries it loads at start, static archives linked whole; and the
// refusal of an executable on vorn_test_main that finds none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.hpp"

namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;

std::string fixture(const std::string& name) { return std::string(VORN_FIXTURES_DIR "/") + name; }

// The names `--list` gives, one "NAME: test" line each.
std::vector<std::string> listed_names(const std::string& output) {
  std::vector<std::string> names;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::string suffix = ": test";
    if (line.size() > suffix.size() && line.ends_with(suffix)) {
      names.push_back(line.substr(0, line.size() - suffix.size()));
    }
  }
  return names;
}

struct Found {
  const char* program;
  std::vector<std::string> names;
};

const Found found_cases[] = {
    {"linked_everywhere",
     {"executable::found", "shared_library::fails", "shared_library::found",
      "static_archive::also_found", "static_archive::found"}},
    {"linked_shared_only", {"shared_library::fails", "shared_library::found"}},
    {"linked_archive_only", {"static_archive::also_found", "static_archive::found"}},
};

TEST(LinkedTests, ListedFromEveryObjectThatHoldsThem) {
  for (const Found& each : found_cases) {
    SCOPED_TRACE(each.program);
    const auto result = test_support::run({fixture(each.program), {"--list"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(listed_names(result.out), ElementsAreArray(each.names));
  }
}

TEST(LinkedTests, SharedLibraryTestsRunAndFailAsAnyOther) {
  const auto result = test_support::run({fixture("linked_everywhere"), {"--test-threads", "1"}});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("test shared_library::fails ... FAILED\n"));
  EXPECT_THAT(result.out, HasSubstr("---- shared_library::fails stdout ----\n"));
  EXPECT_THAT(result.out, HasSubstr("failures:\n    shared_library::fails\n"));
  EXPECT_THAT(result.out, HasSubstr("test result: FAILED. 4 passed; 1 failed; 0 ignored;"));

  const auto alone =
      test_support::run({fixture("linked_everywhere"), {"--exact", "static_archive::also_found"}});
  EXPECT_EQ(alone.status, 0) << alone.out;
  EXPECT_THAT(alone.out, HasSubstr("1 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out"));
}

struct Refused {
  const char* program;
  std::vector<std::string> args;
  const char* error;
};

const std::string none_found =
    "error: no registered test found in the executable or the shared libraries it loaded; a "
    "static archive's tests are linked only with the whole archive, a shared library's only when "
    "the executable loads it (vorn_test_link_tests in CMake, or -Wl,--whole-archive and "
    "-Wl,--no-as-needed around the library)\n";

// No silent empty run: whatever the command line asks, before any output.
const Refused refused_cases[] = {
    {"no_tests_fixture", {}, none_found.c_str()},
    {"no_tests_fixture", {"--list"}, none_found.c_str()},
    {"linked_as_usual", {}, none_found.c_str()},
    {"linked_twice", {}, "error: test `executable::found` is registered more than once\n"},
};

TEST(LinkedTests, RefusedBeforeAnyTestRuns) {
  for (const Refused& each : refused_cases) {
    SCOPED_TRACE(each.program);
    const auto result = test_support::run({fixture(each.program), each.args});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, each.error);
  }
}

// The part of a report about one test's output: its "---- NAME stdout ----"
// block, up to the blank line after it.
std::string output_block(const std::string& report, const std::string& name) {
  const auto begin = report.find("---- " + name + " stdout ----\n");
  if (begin == std::string::npos) return {};
  return report.substr(begin, report.find("\n\n", begin) - begin);
}

// A shared library linked with the static runtime, as is the default, runs
// its tests on the executable's runtime: expect_eq goes on, a failed check on
// a spawned thread fails the test, just as in the executable.
TEST(LinkedTests, OneRuntimeWhereverTheTestsAreLinked) {
  for (const char* processes : {"0", "1"}) {
    SCOPED_TRACE(std::string("processes=") + processes);
    const auto result = test_support::run({fixture("linked_one_runtime"),
                                           {"--test-threads", "1"},
                                           {{"VORN_TEST_PROCESSES", processes}}});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 101) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("test result: FAILED. 2 passed; 4 failed;"));
    for (const std::string copy : {"in_executable", "in_library"}) {
      SCOPED_TRACE(copy);
      EXPECT_THAT(result.out, HasSubstr("test " + copy + "::expect_goes_on ... FAILED\n"));
      EXPECT_THAT(result.out, HasSubstr("test " + copy + "::check_on_spawned_thread ... FAILED\n"));
      EXPECT_THAT(result.out, HasSubstr("test " + copy + "::passes ... ok\n"));
      EXPECT_THAT(output_block(result.out, copy + "::expect_goes_on"),
                  HasSubstr("went on after expect_eq"));
      EXPECT_THAT(output_block(result.out, copy + "::check_on_spawned_thread"),
                  HasSubstr("  left: 3\n right: 4\n"));
    }
    for (const char* test : {"::expect_goes_on", "::check_on_spawned_thread"}) {
      std::string in_library = output_block(result.out, std::string("in_library") + test);
      for (std::size_t at; (at = in_library.find("in_library")) != std::string::npos;) {
        in_library.replace(at, 10, "in_executable");
      }
      EXPECT_EQ(in_library, output_block(result.out, std::string("in_executable") + test));
    }
  }
}

}  // namespace
