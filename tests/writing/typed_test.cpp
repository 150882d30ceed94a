// Typed tests: one test per type of the list, named by the type.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/suite_fixture.hpp"

namespace {

using testing::HasSubstr;

// The list labels std::string.
const std::string string_type = "string";

// Named by the type as g++ spells it, or by the list's label.
TEST(TypedTests, EachTypeIsATestNamedByTheType) {
  const auto list = test_support::run_suite({"--list", "--format", "terse", "typed::"});
  EXPECT_EQ(list.status, 0);
  EXPECT_THAT(test_support::listed_names(list),
              testing::ElementsAre(
                  "typed::fits_in_a_word::int", "typed::fits_in_a_word::long unsigned int",
                  "typed::fits_in_a_word::" + string_type, "typed::starts_empty::int",
                  "typed::starts_empty::long unsigned int", "typed::starts_empty::" + string_type));
}

TEST(TypedTests, TheBodyRunsWithEachTypeAndAFailureNamesItsType) {
  const auto result = test_support::run_suite({"typed::"});
  EXPECT_EQ(result.status, 101);
  EXPECT_THAT(result.out, HasSubstr("test typed::starts_empty::" + string_type + " ... ok\n"));
  EXPECT_THAT(result.out, HasSubstr("failures:\n    typed::fits_in_a_word::" + string_type +
                                    "\n\ntest result: FAILED. 5 passed; 1 failed;"));
}

TEST(TypedTests, OneTypeRunsAloneWithExact) {
  const auto result =
      test_support::run_suite({"--exact", "typed::fits_in_a_word::long unsigned int"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_THAT(result.out, HasSubstr("running 1 test\ntest typed::fits_in_a_word::long unsigned "
                                    "int ... ok\n"));
}

}  // namespace
