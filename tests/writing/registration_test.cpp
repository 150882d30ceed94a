// Tests registered by macro: names, order, options, fixtures, table cases,
// positions the compiler gives, a static library's tests, duplicates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.hpp"

namespace {

using nlohmann::json;
using test_support::Invocation;
using testing::HasSubstr;

// Runs the fixture executable with the given arguments and returns its exit status and captured
// stdout and stderr.
test_support::ProcessResult run_registered(std::vector<std::string> args) {
  return test_support::run({VORN_REGISTERED_EXE, std::move(args)});
}

// Lists the program's tests as JSON, one object per stdout line. A non-zero status is reported but
// does not stop the caller. A line that is not JSON makes json::parse throw, which fails the
// calling test.
std::vector<json> listed(const std::string& program = VORN_REGISTERED_EXE) {
  Invocation invocation{program, {"-Xexperimental", "--list", "--format", "json"}};
  // The environment variable is set together with the -Xexperimental flag, so both are present for
  // the --list request.
  invocation.environment["VORN_TEST_EXPERIMENTAL"] = "1";
  const auto result = test_support::run(invocation);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<json> events;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    json event = json::parse(line);
    // Other event kinds on stdout are dropped, so callers see only the listed tests.
    if (event["event"] == "test_listed") events.push_back(std::move(event));
  }
  return events;
}

// A file that cannot be opened yields an empty vector. The caller's ASSERT_LE on the line number
// then fails rather than indexing past the end.
std::vector<std::string> source_lines(const std::string& relative) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/" + relative);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The expected order is sorted. at_global_scope has no prefix because a test outside any namespace
// has an empty scope.
TEST(Registration, NamesAreSortedAndQualifiedByTheInnermostNamespace) {
  std::vector<std::string> names;
  for (const json& test : listed()) names.push_back(test["name"]);
  EXPECT_THAT(names, testing::ElementsAre(
                         "at_global_scope", "library::from_static_library",
                         "registered::Counter::with_fixture", "registered::fails",
                         "registered::fails_as_expected", "registered::ignored_with_reason",
                         "registered::plain", "registered::squares_of::three",
                         "registered::squares_of::wrong", "registered::squares_of::zero"));
}

// The component of a registered name that the test's macro spells: the
// last, or for a table case the one before the row's label.
std::string declared_name(std::string name, bool table_case) {
  // Dropping the row's label first. For example, "registered::squares_of::three" becomes
  // "registered::squares_of" and then "squares_of". A plain "registered::plain" becomes "plain",
  // and "at_global_scope" has no colons and is returned whole.
  if (table_case) name = name.substr(0, name.rfind("::"));
  const auto colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

// Each listed position spans the test's name where its macro spells it, in
// the fixture and in the module's test executable.
TEST(Registration, ListedPositionsAreTheNamesInTheSource) {
  // The same position checks run on the fixture executable and on the module's own test
  // executable.
  for (const std::string program : {VORN_REGISTERED_EXE, VORN_TESTS_EXE}) {
    const auto tests = listed(program);
    EXPECT_FALSE(tests.empty()) << program;
    for (const json& test : tests) {
      SCOPED_TRACE(test.dump());
      const std::string file = test["file"];
      const auto lines = source_lines(file);
      // end_column is one past the name's last column. A name in columns 11 to 15 has column 11
      // and end 16, so substr(10, 5) extracts it.
      const unsigned line = test["line"], column = test["column"], end = test["end_column"];
      // A listed position must lie within one source line.
      ASSERT_EQ(test["end_line"], line);
      // These two checks keep lines[line - 1] and substr(column - 1, …) within range before the
      // line is read.
      ASSERT_LE(line, lines.size());
      ASSERT_GE(column, 1u);
      const std::string& text = lines[line - 1];
      // A row of a table case is recognised by its macro appearing on the same line as the name.
      const bool table_case = text.find("VORN_TEST_CASES(") != std::string::npos;
      EXPECT_EQ(text.substr(column - 1, end - column), declared_name(test["name"], table_case));
      // The text before the name must end with the macro's opening parenthesis, optionally
      // followed by "Counter, " for a fixture test.
      EXPECT_THAT(text.substr(0, column - 1),
                  testing::MatchesRegex(".*VORN_TEST(_F|_CASES)?\\((Counter, )?"));
    }
  }
}

TEST(Registration, RunReportsEveryFormAndOption) {
  const auto result = run_registered({"--test-threads", "1"});
  // Status 101 is the run's result when any test failed. The totals 7 + 2 + 1 account for all ten
  // listed tests.
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out,
              HasSubstr("test registered::ignored_with_reason ... ignored, needs hardware\n"));
  EXPECT_THAT(result.out, HasSubstr("test registered::fails_as_expected ... ok\n"));
  EXPECT_THAT(result.out, HasSubstr("test registered::squares_of::wrong ... FAILED\n"));
  // Each failed equality prints both operands on indented lines, numbers as they are and strings
  // quoted.
  EXPECT_THAT(result.out, HasSubstr("check failed: left == right\n  left: 4\n right: 5\n"));
  EXPECT_THAT(result.out, HasSubstr("  left: \"got\"\n right: \"want\"\n"));
  EXPECT_THAT(result.out,
              HasSubstr("failures:\n    registered::fails\n    registered::squares_of::wrong\n"));
  EXPECT_THAT(
      result.out,
      HasSubstr("test result: FAILED. 7 passed; 2 failed; 1 ignored; 0 measured; 0 filtered out;"));
}

TEST(Registration, EachTableRowRunsAloneWithExact) {
  for (const char* row : {"zero", "three"}) {
    const std::string name = std::string("registered::squares_of::") + row;
    const auto result = run_registered({"--exact", name});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_THAT(result.out, HasSubstr("running 1 test\ntest " + name + " ... ok\n"));
    // With --exact only the named row runs; the other nine of the ten tests count as filtered out.
    EXPECT_THAT(result.out, HasSubstr("1 passed; 0 failed; 0 ignored; 0 measured; 9 filtered out"));
  }
}

TEST(Registration, FixtureSetsUpAndTearsDownAroundTheBody) {
  const auto result =
      run_registered({"--exact", "registered::Counter::with_fixture", "--show-output"});
  EXPECT_EQ(result.status, 0);
  // Fixture set-up runs before the body and tear-down after it. The body reads 42, a value left
  // for it by the fixture.
  EXPECT_THAT(result.out,
              HasSubstr("---- registered::Counter::with_fixture stdout ----\nset up\nbody sees "
                        "42\ntorn down\n"));
}

TEST(Registration, NameRegisteredTwiceIsRefused) {
  const auto result = test_support::run({VORN_DUPLICATE_EXE});
  // A duplicate name stops the program before any test runs: nothing on stdout, one error line on
  // stderr, status 101.
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "error: test `dup::same` is registered more than once\n");
}

// Registration builds every entry at compile time: a source of tests only
// needs no dynamic initialisation.
TEST(Registration, NeedsNoStaticInitialisers) {
  // readelf -SW prints the object's section headers, one per line, without truncating names.
  const std::string command = "readelf -SW '" VORN_LIBRARY_TESTS_OBJECT "'";
  // The pclose deleter closes the pipe on every exit, including an early return from a failed
  // ASSERT.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(pipe);
  std::string sections;
  char buffer[4096];
  // Reading continues until fread returns 0, at end of output or on error.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    sections.append(buffer, n);
  }
  // Registry entries are placed in a section of this name.
  EXPECT_THAT(sections, HasSubstr("vorn_test_registry"));
  // Dynamic initialisers of default priority; sanitizers add their own
  // constructors with a priority suffix (.init_array.00099).
  EXPECT_THAT(sections, testing::Not(HasSubstr(".init_array ")));
  // The trailing space excludes suffixed names such as .ctors.00099, in the same way as the
  // .init_array check above.
  EXPECT_THAT(sections, testing::Not(HasSubstr(".ctors ")));
}

}  // namespace
