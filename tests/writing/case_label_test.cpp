// A table of cases must label every row, each label once, without control
// characters.
#include <gtest/gtest.h>

#include <string>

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

struct LabelCase {
  const char* fixture;
  const char* error;
};

// Every label a table can hold that would make a bad name: refused before
// any test runs, naming the test.
TEST(CaseLabels, RepeatedAndControlCharacterLabelsAreRefused) {
  const LabelCase cases[] = {
      {VORN_REPEATED_LABEL_EXE,
       "error: test `cases::labels::first` is registered more than once\n"},
      {VORN_CONTROL_LABEL_EXE,
       "error: invalid test table: entry 1 has a name with a control character: "
       "`cases::labels::two\\u{0a}lines`\n"},
  };
  for (const LabelCase& c : cases) {
    for (const char* mode : {"--list", "--test-threads=1"}) {
      for (const char* processes : {"0", "1"}) {
        SCOPED_TRACE(std::string(c.fixture) + " " + mode + " processes=" + processes);
        const auto result =
            test_support::run({c.fixture, {mode}, {{"VORN_TEST_PROCESSES", processes}}});
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.error);
      }
    }
  }
}

}  // namespace
