// -h and --help: every option, in order, ahead of any refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/format_list.hpp"
#include "support/subprocess.hpp"

namespace {

TEST(Help, ListsEveryOptionAndWinsOverLaterRefusals) {
  // "--color sometimes" and --test-threads=0 are both invalid, yet -h between them still prints
  // help with status 0 and nothing on stderr.
  auto result =
      test_support::run({VORN_TESTS_EXE, {"--color", "sometimes", "-h", "--test-threads=0"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(result.out, testing::StartsWith(std::string("Usage: ") + VORN_TESTS_EXE +
                                              " [OPTIONS] [FILTERS...]\n\nOptions:\n"));
  const std::string format_option = "--format " + test_support::format_alternatives();
  // Each option is searched from where the previous one was found, so the list also checks their
  // order. Trailing spaces keep "--test" and "--shuffle" from matching --test-threads and
  // --shuffle-seed.
  std::size_t at = 0;
  for (const char* option : {"--include-ignored",
                             "--ignored ",
                             "--force-run-in-process",
                             "--exclude-expected-failures",
                             "--test ",
                             "--bench",
                             "--list",
                             "--fail-fast",
                             "-h, --help",
                             "--logfile PATH",
                             "--no-capture",
                             "--test-threads n_threads",
                             "--skip FILTER",
                             "-q, --quiet",
                             "--exact",
                             "--color auto|always|never",
                             format_option.c_str(),
                             "--show-output",
                             "-X FEATURE",
                             "--report-time",
                             "--ensure-time",
                             "--shuffle ",
                             "--shuffle-seed SEED"}) {
    const auto found = result.out.find(option, at);
    ASSERT_NE(found, std::string::npos) << option;
    at = found;
  }
  // Only the --no-capture spelling may be documented.
  EXPECT_THAT(result.out, testing::Not(testing::HasSubstr("--nocapture")));
  EXPECT_THAT(result.out, testing::HasSubstr("Display this message"));
  EXPECT_THAT(result.out, testing::HasSubstr("Write logs to the specified file (deprecated)"));
  // Grouped short flags must print exactly the same help.
  auto grouped = test_support::run({VORN_TESTS_EXE, {"-qh"}});
  EXPECT_EQ(grouped.status, 0);
  EXPECT_EQ(grouped.out, result.out);
}

}  // namespace
