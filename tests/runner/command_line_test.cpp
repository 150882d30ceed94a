// The test executable's command line end to end: arguments and environment
// in; standard output, standard error and status out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/format_list.hpp"
#include "support/subprocess.hpp"

namespace {

using test_support::Invocation;

// Elapsed time cannot be compared exactly, so it is replaced: for example "finished in 0.42s"
// becomes "finished in T". The pattern needs exactly two decimals, so any other time format stays
// in the text and makes the comparison fail.
std::string normalised(const std::string& text) {
  static const std::regex time("finished in [0-9]+\\.[0-9]{2}s");
  return std::regex_replace(text, time, "finished in T");
}

// Builds the summary line of a passing run: failed and measured are always 0. For example
// summary(1, 2) gives "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 2 filtered
// out; finished in T\n\n".
std::string summary(int passed, int filtered, int ignored = 0) {
  return "\ntest result: ok. " + std::to_string(passed) + " passed; 0 failed; " +
         std::to_string(ignored) + " ignored; 0 measured; " + std::to_string(filtered) +
         " filtered out; finished in T\n\n";
}

// The tests executable's three tests. The filters in the cases below pick them by substring:
// "korvane" matches only t1, "run_" and "relocation" only t2, "alignment" only t3, and "tests" all
// three.
const std::string t1 = "tests::applies_korvane_fields";
const std::string t2 = "tests::run_relocation_is_image_relative";
const std::string t3 = "tests::section_alignment_uses_absolute_image_address";

// One command-line case. name becomes the gtest parameter name. out and err are compared whole,
// and status is the exit status.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> environment;
  std::string out;  // after normalising the time
  std::string err;
  int status;

  // Makes gtest print a failing case by its name instead of dumping the object's bytes.
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

// Expected output of a run that prints one line per test. The count in the header comes from
// lines.size(), so lines must hold exactly the tests that ran. For example, run_lines({}, 0, 3)
// gives "\nrunning 0 tests\n" followed by summary(0, 3).
std::string run_lines(std::vector<std::string> lines, int passed, int filtered, int ignored = 0) {
  std::string out =
      "\nrunning " + std::to_string(lines.size()) + (lines.size() == 1 ? " test\n" : " tests\n");
  for (const auto& line : lines) out += line + "\n";
  return out + summary(passed, filtered, ignored);
}

// The --list format is one "name: test" line per test, in table order.
const std::string listing = t1 + ": test\n" + t2 + ": test\n" + t3 + ": test\n";
// One thread fixes the order of the per-test lines, so most cases that expect several such lines
// pass it.
const std::string serial = "--test-threads=1";

std::vector<Case> cases() {
  // All three tests run and pass, and none is filtered out.
  const std::string all3 = run_lines(
      {"test " + t1 + " ... ok", "test " + t2 + " ... ok", "test " + t3 + " ... ok"}, 3, 0);
  // Without this variable, -X itself is refused, so every case that uses -X experimental passes
  // it.
  const std::map<std::string, std::optional<std::string>> unlocked{{"VORN_TEST_EXPERIMENTAL", "1"}};
  // Every refusal exits 101 with nothing on standard output. When several arguments are wrong, the
  // cases fix which error wins: a bad --shuffle-seed comes before --ignored with
  // --include-ignored, that pair before --test-threads=0, threads before --color, and --color
  // before --format. An unknown option beats -h, and locked options are reported in a fixed order
  // rather than the order they were given.
  return {
      {"no_arguments_serial", {serial}, {}, all3, "", 0},
      {"no_match", {serial, "nothing"}, {}, run_lines({}, 0, 3), "", 0},
      {"filter_alignment",
       {serial, "alignment"},
       {},
       run_lines({"test " + t3 + " ... ok"}, 1, 2),
       "",
       0},
      {"exact_partial_selects_nothing",
       {serial, "--exact", "alignment"},
       {},
       run_lines({}, 0, 3),
       "",
       0},
      {"exact_full_name",
       {serial, "--exact", t3},
       {},
       run_lines({"test " + t3 + " ... ok"}, 1, 2),
       "",
       0},
      {"two_filters",
       {serial, "korvane", "run_"},
       {},
       run_lines({"test " + t1 + " ... ok", "test " + t2 + " ... ok"}, 2, 1),
       "",
       0},
      {"dash_is_a_filter", {serial, "-"}, {}, run_lines({}, 0, 3), "", 0},
      {"double_dash_ends_options", {serial, "--", "--list"}, {}, run_lines({}, 0, 3), "", 0},
      {"skip_all", {serial, "--skip", "tests"}, {}, run_lines({}, 0, 3), "", 0},
      {"skip_relocation",
       {serial, "--skip=relocation"},
       {},
       run_lines({"test " + t1 + " ... ok", "test " + t3 + " ... ok"}, 2, 1),
       "",
       0},
      {"skip_twice",
       {serial, "--skip", "korvane", "--skip", "alignment"},
       {},
       run_lines({"test " + t2 + " ... ok"}, 1, 2),
       "",
       0},
      {"ignored_only", {serial, "--ignored"}, {}, run_lines({}, 0, 3), "", 0},
      {"include_ignored", {serial, "--include-ignored"}, {}, all3, "", 0},
      {"bench_reports_ignored",
       {serial, "--bench"},
       {},
       run_lines({"test " + t1 + " ... ignored", "test " + t2 + " ... ignored",
                  "test " + t3 + " ... ignored"},
                 0, 0, 3),
       "",
       0},
      {"bench_and_test_run", {serial, "--bench", "--test"}, {}, all3, "", 0},
      {"plus_two_threads",
       {"--test-threads", "+2", "--exact", t1},
       {},
       run_lines({"test " + t1 + " ... ok"}, 1, 2),
       "",
       0},
      {"quiet_dots", {"-q"}, {}, "\nrunning 3 tests\n..." + summary(3, 0), "", 0},
      {"long_quiet", {"--q"}, {}, "\nrunning 3 tests\n..." + summary(3, 0), "", 0},
      {"format_terse", {"--format", "terse"}, {}, "\nrunning 3 tests\n..." + summary(3, 0), "", 0},
      {"format_overrides_quiet", {serial, "-q", "--format=pretty"}, {}, all3, "", 0},
      {"list", {"--list"}, {}, listing + "\n3 tests, 0 benchmarks\n", "", 0},
      {"list_quiet", {"--list", "-q"}, {}, listing, "", 0},
      {"list_one", {"--list", "korvane"}, {}, t1 + ": test\n\n1 test, 0 benchmarks\n", "", 0},
      {"list_none", {"--list", "zzz"}, {}, "0 tests, 0 benchmarks\n", "", 0},
      {"threads_zero",
       {"--test-threads", "0"},
       {},
       "",
       "error: argument for --test-threads must not be 0\n",
       101},
      {"threads_negative",
       {"--test-threads", "-1"},
       {},
       "",
       "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
       "string)\n",
       101},
      {"threads_empty",
       {"--test-threads="},
       {},
       "",
       "error: argument for --test-threads must be a number > 0 (error: cannot parse integer from "
       "empty string)\n",
       101},
      {"threads_huge",
       {"--test-threads", "18446744073709551616"},
       {},
       "",
       "error: argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)\n",
       101},
      {"threads_missing",
       {"--test-threads"},
       {},
       "",
       "error: Argument to option 'test-threads' missing\n",
       101},
      {"list_twice",
       {"--list", "--list"},
       {},
       "",
       "error: Option 'list' given more than once\n",
       101},
      {"quiet_twice",
       {"-q", "--quiet"},
       {},
       "",
       "error: Option 'quiet' given more than once\n",
       101},
      {"flag_with_value",
       {"--list=yes"},
       {},
       "",
       "error: Option 'list' does not take an argument\n",
       101},
      {"unknown_long", {"--frobnicate"}, {}, "", "error: Unrecognized option: 'frobnicate'\n", 101},
      {"unknown_in_group", {"-qz"}, {}, "", "error: Unrecognized option: 'z'\n", 101},
      {"unknown_before_help",
       {"--nope", "-h"},
       {},
       "",
       "error: Unrecognized option: 'nope'\n",
       101},
      {"mutually_exclusive",
       {"--include-ignored", "--ignored"},
       {},
       "",
       "error: the options --include-ignored and --ignored are mutually exclusive\n",
       101},
      {"bad_colour",
       {"--color", "sometimes"},
       {},
       "",
       "error: argument for --color must be auto, always, or never (was sometimes)\n",
       101},
      {"bad_format",
       {"--format", "xml"},
       {},
       "",
       "error: argument for --format must be " + test_support::format_choice() + " (was xml)\n",
       101},
      {"json_locked",
       {"--format", "json"},
       {},
       "",
       "error: the format \"json\" is accepted only together with -X experimental\n",
       101},
      {"junit_locked",
       {"--format=junit"},
       {},
       "",
       "error: the format \"junit\" is accepted only together with -X experimental\n",
       101},
      {"shuffle_locked",
       {"--shuffle"},
       {},
       "",
       "error: the option \"--shuffle\" is accepted only together with -X experimental\n",
       101},
      {"locked_order",
       {"--shuffle", "--fail-fast", "--force-run-in-process"},
       {},
       "",
       "error: the option \"--force-run-in-process\" is accepted only together with -X "
       "experimental\n",
       101},
      {"exclude_locked",
       {"--exclude-expected-failures", "--report-time"},
       {},
       "",
       "error: the option \"--exclude-expected-failures\" is accepted only together with -X "
       "experimental\n",
       101},
      {"switch_without_variable",
       {"-X", "experimental"},
       {},
       "",
       "error: the option -X is accepted only by an experimental build (set "
       "VORN_TEST_EXPERIMENTAL)\n",
       101},
      {"switch_bad_value",
       {"-Xother"},
       unlocked,
       "",
       "error: the value 'other' of option -X is not recognised (expected experimental)\n",
       101},
      {"switch_before_locked_option",
       {"-X", "x", "--shuffle"},
       {},
       "",
       "error: the option -X is accepted only by an experimental build (set "
       "VORN_TEST_EXPERIMENTAL)\n",
       101},
      {"seed_not_number",
       {"-Xexperimental", "--shuffle-seed", "abc"},
       unlocked,
       "",
       "error: argument for --shuffle-seed must be a number (error: invalid digit found in "
       "string)\n",
       101},
      {"seed_before_exclusive",
       {"-Xexperimental", "--shuffle-seed=", "--ignored", "--include-ignored"},
       unlocked,
       "",
       "error: argument for --shuffle-seed must be a number (error: cannot parse integer from "
       "empty string)\n",
       101},
      {"exclusive_before_threads",
       {"--ignored", "--include-ignored", "--test-threads=0"},
       {},
       "",
       "error: the options --include-ignored and --ignored are mutually exclusive\n",
       101},
      {"threads_before_colour",
       {"--color=x", "--test-threads=0"},
       {},
       "",
       "error: argument for --test-threads must not be 0\n",
       101},
      {"colour_before_format",
       {"--format=x", "--color=x"},
       {},
       "",
       "error: argument for --color must be auto, always, or never (was x)\n",
       101},
      {"unlocked_json_accepted",
       {"-X", "experimental", "--format", "json", "--list", "zzz"},
       unlocked,
       "{\"event\":\"list_finished\",\"tests\":0,\"benchmarks\":0}\n",
       "",
       0},
      {"unlocked_fail_fast", {"-Xexperimental", "--fail-fast", serial}, unlocked, all3, "", 0},
      {"value_starting_with_dash", {"--skip", "--list", serial}, {}, all3, "", 0},
      {"short_value_joined",
       {"-X", "experimental", "--list", "-q", "korvane"},
       unlocked,
       t1 + ": test\n",
       "",
       0},
      {"nocapture_alias", {serial, "--nocapture"}, {}, all3, "", 0},
      {"nocapture_variable", {serial}, {{"VORN_TEST_NOCAPTURE", "1"}}, all3, "", 0},
      {"bad_thread_variable",
       {},
       {{"VORN_TEST_THREADS", "abc"}},
       "",
       "thread 'main' failed:\nVORN_TEST_THREADS is `abc`, should be a positive integer\n",
       101},
  };
}

class CommandLine : public testing::TestWithParam<Case> {};

// Runs the real tests executable as a subprocess with the case's arguments and environment. It
// compares standard output after normalising the time, and standard error and status exactly.
TEST_P(CommandLine, GivesExactOutputAndStatus) {
  const Case& c = GetParam();
  auto result = test_support::run({VORN_TESTS_EXE, c.args, c.environment});
  EXPECT_EQ(normalised(result.out), c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

// Test names come from Case::name, so each name must be unique and made only of letters, digits
// and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An argument with the byte 0xff is refused even though --help comes before it. The message shows
// the argument with that byte replaced by U+FFFD (EF BF BD).
TEST(CommandLine, InvalidUtf8IsRefusedBeforeOptions) {
  auto result = test_support::run({VORN_TESTS_EXE, {"--help", "bad\xff"}});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "thread 'main' failed:\nargument is not valid UTF-8: bad\xef\xbf\xbd\n");
}

}  // namespace
