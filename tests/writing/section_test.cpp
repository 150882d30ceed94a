// Sections: each leaf path through a body's sections is a pass of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/report_checks.hpp"
#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

// Three passes, one per leaf path (a/x, a/y, b). Each pass prints the brackets around its
// sections, yet all three count as one passed test.
TEST(Sections, EachLeafPathRunsOnceInOrderWithTheCodeAroundIt) {
  const auto result =
      test_support::run_suite({"--exact", "sections::every_leaf_once", "--show-output"});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("---- sections::every_leaf_once stdout ----\n"
                                    "[ a x ]\n[ a y ]\n[ b ]\n\n"));
  EXPECT_THAT(result.out, HasSubstr("1 passed; 0 failed;"));
}

TEST(Sections, EachPassHasAFreshFixture) {
  const auto result = test_support::run_suite(
      {"--exact", "sections::Counter::fresh_fixture_per_pass", "--show-output"});
  EXPECT_EQ(result.status, 0) << result.out;
  // Two set-up and tear-down pairs: one per pass, each around a fixture built anew.
  EXPECT_THAT(result.out, HasSubstr("stdout ----\nset up\ntorn down\nset up\ntorn down\n\n"));
}

// The path reaches the console report and the JUnit message.
TEST(Sections, AFailureNamesItsPath) {
  // VORN_TEST_OUTPUT of the form "junit:<path>" writes the JUnit report to that file as well as
  // the console report.
  const std::string junit = testing::TempDir() + "sections_failure.xml";
  const auto result = test_support::run_suite({"--exact", "sections::failure_names_its_path"},
                                              {{"VORN_TEST_OUTPUT", "junit:" + junit}});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("check failed: left == right\n  left: 1\n right: 2\n"
                                    "section: outer / second\n"));
  // The same failure text appears in the XML attribute, with each newline encoded as &#10;. The
  // section path is joined by " / ".
  EXPECT_THAT(test_support::read_file(junit),
              HasSubstr("message=\"check failed: left == right&#10;  left: 1&#10; "
                        "right: 2&#10;section: outer / second\""));
}

// One section per row of a loop: each row runs once, in order.
TEST(Sections, OneSectionPerRowRunsEachRowOnce) {
  // Runs with VORN_TEST_PROCESSES at 0 and at 1; the row output must be the same in both modes.
  for (const char* processes : {"0", "1"}) {
    const auto result =
        test_support::run_suite({"--exact", "passes::one_section_per_row", "--show-output"},
                                {{"VORN_TEST_PROCESSES", processes}});
    EXPECT_EQ(result.status, 0) << processes << result.out;
    EXPECT_THAT(result.out, HasSubstr("stdout ----\nr0\nr1\nr2\nr3\nr4\n\n")) << processes;
  }
}

// The test to run and the failure text expected when FIXTURE_SECTIONS is "unreached".
struct UnreachedCase {
  const char* test;
  const char* failure;  // empty: the test passes
};

// A pass that misses sections an earlier pass met ends the test, failed and
// naming them; bodies that meet the same sections every pass are unaffected.
TEST(Sections, SectionsNoLaterPassReachesFailTheTestNamingThem) {
  // Three bodies expect a failure naming what they missed. The last two pass under either setting.
  const UnreachedCase cases[] = {
      {"passes::first_pass_only",
       "the sections `b` and `c` met by an earlier pass, never reached again: every pass must "
       "meet the same sections in the same order (stopped after pass 2)\n"},
      {"passes::nested_first_pass_only",
       "the section `outer / b` met by an earlier pass, never reached again: every pass must "
       "meet the same sections in the same order (stopped after pass 2)\n"},
      {"passes::renamed_each_pass",
       "the section `row 1` met by an earlier pass, never reached again: every pass must meet "
       "the same sections in the same order (stopped after pass 2)\n"},
      {"passes::met_depending_on_the_entered_one", ""},
      {"passes::one_section_per_row", ""},
  };
  for (const UnreachedCase& c : cases) {
    for (const char* fault : {"unreached", "none"}) {
      for (const char* processes : {"0", "1"}) {
        SCOPED_TRACE(std::string(c.test) + " " + fault + " processes=" + processes);
        const auto result = test_support::run_suite(
            {"--exact", c.test}, {{"FIXTURE_SECTIONS", fault}, {"VORN_TEST_PROCESSES", processes}});
        // A failure is expected only for a case with a message run under "unreached". For example,
        // first_pass_only gives 101 under "unreached" and 0 under "none", and one_section_per_row
        // gives 0 under both.
        const bool fails = *c.failure != 0 && std::string_view(fault) == "unreached";
        EXPECT_EQ(result.status, fails ? 101 : 0) << result.out << result.err;
        if (fails) {
          // The failure text follows the "thread '<name>' failed:" line inside the test's own
          // stdout block.
          EXPECT_THAT(result.out, HasSubstr("---- " + std::string(c.test) + " stdout ----\n" +
                                            "thread '" + c.test + "' failed:\n" + c.failure));
        }
      }
    }
  }
}

}  // namespace
