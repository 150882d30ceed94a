// A fixture's name is part of its tests' names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/suite_fixture.hpp"

namespace {

TEST(FixtureNames, TwoFixturesEachHaveATestOfTheSameName) {
  // The "fixtures::" filter keeps both fixtures' tests. Their names differ only by fixture, and
  // both must be listed, in this order.
  const auto list = test_support::run_suite({"--list", "--format", "terse", "fixtures::"});
  EXPECT_THAT(test_support::listed_names(list),
              testing::ElementsAre("fixtures::Empty::works", "fixtures::Full::works"));
  for (const char* name : {"fixtures::Empty::works", "fixtures::Full::works"}) {
    // --exact runs only the test with this full name, so each name must pick out a single test
    // that passes.
    const auto result = test_support::run_suite({"--exact", name});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_THAT(result.out,
                testing::HasSubstr("running 1 test\ntest " + std::string(name) + " ... ok\n"));
  }
}

}  // namespace
