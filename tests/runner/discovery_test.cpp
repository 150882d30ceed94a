// CTest discovery of the test executables: every name whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/subprocess.hpp"

namespace {

using test_support::run;
using testing::HasSubstr;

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

}  // namespace
