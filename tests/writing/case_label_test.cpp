// A table of cases must label every row.
#include <gtest/gtest.h>

#include "support/subprocess.hpp"

namespace {

TEST(CaseLabels, EmptyLabelIsRefusedNamingTheTablesTest) {
  for (const char* mode : {"--list", "--test-threads=1"}) {
    const auto result = test_support::run({VORN_EMPTY_LABEL_EXE, {mode}});
    EXPECT_EQ(result.status, 101) << mode;
    EXPECT_EQ(result.out, "") << mode;
    EXPECT_EQ(result.err,
              "error: invalid test table: entry 0 is a row of `cases::labels` with an empty "
              "label\n")
        << mode;
  }
}

}  // namespace
