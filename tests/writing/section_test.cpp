// Sections: each leaf path through a body's sections is a pass of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/report_checks.hpp"
#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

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
  EXPECT_THAT(result.out, HasSubstr("stdout ----\nset up\ntorn down\nset up\ntorn down\n\n"));
}

// The path reaches the console report and the JUnit message.
TEST(Sections, AFailureNamesItsPath) {
  const std::string junit = testing::TempDir() + "sections_failure.xml";
  const auto result = test_support::run_suite({"--exact", "sections::failure_names_its_path"},
                                              {{"VORN_TEST_OUTPUT", "junit:" + junit}});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("check failed: left == right\n  left: 1\n right: 2\n"
                                    "section: outer / second\n"));
  EXPECT_THAT(test_support::read_file(junit),
              HasSubstr("message=\"check failed: left == right&#10;  left: 1&#10; "
                        "right: 2&#10;section: outer / second\""));
}

}  // namespace
