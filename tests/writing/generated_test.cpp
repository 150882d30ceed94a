// Generated cases: rows a function returns at start, one test per row; a
// generator that throws, yields no rows or labels badly stops the executable
// first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

TEST(GeneratedTests, EachRowIsATestNamedByItsLabel) {
  // The "lengths::" filter selects the three rows of the one generated table, each named by its
  // label after the table's name.
  const auto list = test_support::run_suite({"--list", "--format", "terse", "lengths::"});
  EXPECT_EQ(list.status, 0);
  EXPECT_THAT(test_support::listed_names(list),
              testing::ElementsAre("generated::lengths::empty", "generated::lengths::word",
                                   "generated::lengths::wrong"));
}

// The rows hold std::string; the generator ran once for the whole run.
TEST(GeneratedTests, RowsRunWithTheirDataAfterOneCallOfTheGenerator) {
  const auto result = test_support::run_suite({"generated::"});
  // The status is 101 because the row wrong fails. The four counted tests are generator_ran_once
  // and the three rows.
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("test generated::generator_ran_once ... ok\n"));
  EXPECT_THAT(result.out, HasSubstr("test generated::lengths::word ... ok\n"));
  // A failing row reports under its full name, like any other test.
  EXPECT_THAT(result.out, HasSubstr("---- generated::lengths::wrong stdout ----\n"
                                    "thread 'generated::lengths::wrong' failed at "));
  EXPECT_THAT(result.out, HasSubstr("  left: 2\n right: 3\n"));
  EXPECT_THAT(result.out, HasSubstr("test result: FAILED. 3 passed; 1 failed;"));
}

TEST(GeneratedTests, ARowRunsAloneWithExact) {
  // --exact with a row's full name runs that row alone, so status 0 also shows the failing row did
  // not run.
  const auto result = test_support::run_suite({"--exact", "generated::lengths::word"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_THAT(result.out, HasSubstr("running 1 test\ntest generated::lengths::word ... ok\n"));
}

struct Refusal {
  const char* fault;
  const char* error;
};

// Before any test runs, for a run and for a list alike.
TEST(GeneratedTests, BadGeneratorsAreRefusedBeforeAnyTest) {
  const Refusal refusals[] = {
      {"throw",
       "error: the generator of `generated::lengths` threw std::runtime_error: \"no sample "
       "file\"\n"},
      {"empty_label",
       "error: the generator of `generated::lengths` yielded row 1 with an empty "
       "label\n"},
      {"duplicate_label",
       "error: the generator of `generated::lengths` yielded the label `empty` twice\n"},
      {"no_rows",
       "error: the generator of `generated::lengths` yielded no rows "
       "(vorn_test::allow_no_rows() as an option allows that)\n"},
      {"newline_label",
       "error: the generator of `generated::lengths` yielded row 1 whose label has a control "
       "character: `two\\u{0a}lines`\n"},
      {"escape_label",
       "error: the generator of `generated::lengths` yielded row 1 whose label has a control "
       "character: `red\\u{1b}[31m`\n"},
      {"c1_label",
       "error: the generator of `generated::lengths` yielded row 1 whose label has a control "
       "character: `next\\u{85}line`\n"},
      {"not_utf8_label",
       "error: the generator of `generated::lengths` yielded row 1 whose label is not valid "
       "UTF-8: `bad\xef\xbf\xbd`\n"},
  };
  // Every refusal is checked for a run and for a list, with VORN_TEST_PROCESSES at 0 and at 1.
  // Each time the suite must exit 101, print nothing on standard output, and print only the one
  // error line on standard error.
  for (const Refusal& refusal : refusals) {
    for (const char* mode : {"--test-threads=1", "--list"}) {
      for (const char* processes : {"0", "1"}) {
        SCOPED_TRACE(std::string(refusal.fault) + " " + mode + " processes=" + processes);
        const auto result = test_support::run_suite(
            {mode}, {{"FIXTURE_GENERATOR", refusal.fault}, {"VORN_TEST_PROCESSES", processes}});
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, refusal.error);
      }
    }
  }
}

// vorn_test::allow_no_rows(): a generator without rows has no tests, and the
// run goes on.
TEST(GeneratedTests, AllowedNoRowsGiveNoTests) {
  // Without FIXTURE_GENERATOR, the list holds only these four tests and exits 0.
  const auto list = test_support::run_suite({"--list", "--format", "terse", "generated::"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(test_support::listed_names(list),
              testing::ElementsAre("generated::generator_ran_once", "generated::lengths::empty",
                                   "generated::lengths::word", "generated::lengths::wrong"));
}

}  // namespace
