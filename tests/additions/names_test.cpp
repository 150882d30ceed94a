// Free-text names and same-named tests of different sources and
// namespaces, as listed and selected.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/listed_names.hpp"
#include "support/subprocess.hpp"

namespace {

using testing::HasSubstr;

using test_support::listed_names;

// The expected names are in byte order, so the capitalised one comes first. Namespaced tests carry
// their full namespace path, so the three parses tests and the two same tests stay apart. The
// free-text names carry no path, whether they are declared at global scope, in inner or in an
// anonymous namespace.
TEST(FreeTextNames, SameNamesOfOtherNamespacesRegisterApart) {
  EXPECT_THAT(listed_names(VORN_NAMES_EXE),
              testing::ElementsAre("Suite.Name", "a::parses", "b::a::parses", "c::a::parses",
                                   "first::dup::same", "fixture under free text", "free text fails",
                                   "parses a line, with spaces", "second::dup::same"));
}

TEST(FreeTextNames, RunAndSelectByTheText) {
  const auto all = test_support::run({VORN_NAMES_EXE, {"--test-threads", "1"}});
  // Status 101 comes from free text fails, the one test whose check cannot hold (1 against 2). The
  // fixture test passes because Seed starts at 41 and the body increments it to 42.
  EXPECT_EQ(all.status, 101);
  EXPECT_THAT(all.out, HasSubstr("test free text fails ... FAILED\n"));
  EXPECT_THAT(all.out, HasSubstr("test fixture under free text ... ok\n"));
  // --exact matches the whole text, comma and spaces included, so exactly one test runs and the
  // status is 0.
  const auto one = test_support::run({VORN_NAMES_EXE, {"--exact", "parses a line, with spaces"}});
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_THAT(one.out, HasSubstr("running 1 test\ntest parses a line, with spaces ... ok\n"));
}

// The module's tests keep the names of the innermost namespace.
TEST(FreeTextNames, ExecutableTestsKeepTheirNames) {
  EXPECT_THAT(listed_names(VORN_TESTS_EXE),
              testing::ElementsAre("tests::applies_korvane_fields",
                                   "tests::run_relocation_is_image_relative",
                                   "tests::section_alignment_uses_absolute_image_address"));
}

}  // namespace
