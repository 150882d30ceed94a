// The command line's options, in the order the help lists them, each bound
// to the settings field it sets where it is a plain switch.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cli/settings.hpp"

namespace vorn_test::detail {

enum class Opt : std::uint8_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_expected_failures,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  experimental,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,
};

struct OptionRow {
  Opt id;
  char short_name;  // 0: none
  std::string_view long_name;
  std::string_view value_name;  // empty: a flag
  std::string_view help;
  bool RunSettings::*sets = nullptr;  // the switch this flag turns on, if that is all it does
  bool experimental = false;          // refused unless experimental options are unlocked
};

inline constexpr auto option_rows = std::to_array<OptionRow>({
    {Opt::include_ignored, 0, "include-ignored", "", "Run ignored and not ignored tests"},
    {Opt::ignored, 0, "ignored", "", "Run only ignored tests"},
    {Opt::force_run_in_process, 0, "force-run-in-process", "",
     "Run tests inside the process even where a failed check ends it (experimental)",
     &RunSettings::force_run_in_process, true},
    {Opt::exclude_expected_failures, 0, "exclude-expected-failures", "",
     "Leave out tests that expect a failure (experimental)",
     &RunSettings::exclude_expected_failures, true},
    {Opt::test, 0, "test", "", "Run tests and not benchmarks"},
    {Opt::bench, 0, "bench", "", "Run benchmarks instead of tests", &RunSettings::run_benchmarks},
    {Opt::list, 0, "list", "", "List all tests and benchmarks", &RunSettings::list},
    {Opt::fail_fast, 0, "fail-fast", "", "Don't start new tests after the first failure",
     &RunSettings::fail_fast, true},
    {Opt::help, 'h', "help", "", "Display this message"},
    {Opt::logfile, 0, "logfile", "PATH", "Write logs to the specified file (deprecated)"},
    {Opt::no_capture, 0, "no-capture", "",
     "don't capture stdout/stderr of each task, allow printing directly"},
    {Opt::test_threads, 0, "test-threads", "n_threads",
     "Number of threads used for running tests in parallel"},
    {Opt::skip, 0, "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {Opt::quiet, 'q', "quiet", "",
     "Display one character per test instead of one line. Alias to --format=terse"},
    {Opt::exact, 0, "exact", "", "Exactly match filters rather than by substring",
     &RunSettings::exact},
    {Opt::color, 0, "color", "auto|always|never",
     "Configure coloring of output: auto = colour when standard output is a terminal and "
     "output is captured (default); always = always colour; never = never colour"},
    // The help shows the format table's names and texts in place of these.
    {Opt::format, 0, "format", "FORMAT", ""},
    {Opt::show_output, 0, "show-output", "", "Show captured stdout of successful tests",
     &RunSettings::show_output},
    {Opt::experimental, 'X', "", "FEATURE",
     "Enable experimental features; the one feature is: experimental"},
    {Opt::report_time, 0, "report-time", "", "Show the execution time of each test (experimental)",
     &RunSettings::report_time, true},
    {Opt::ensure_time, 0, "ensure-time", "",
     "Treat a test that exceeds its time limit as failed (experimental)", &RunSettings::ensure_time,
     true},
    {Opt::shuffle, 0, "shuffle", "", "Run tests in random order", &RunSettings::shuffle, true},
    {Opt::shuffle_seed, 0, "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED", nullptr, true},
    {Opt::nocapture, 0, "nocapture", "", ""},
});

[[nodiscard]] constexpr bool rows_follow_the_enum() {
  for (std::size_t i = 0; i < option_rows.size(); ++i) {
    if (option_rows[i].id != static_cast<Opt>(i)) return false;
  }
  return true;
}
static_assert(rows_follow_the_enum(), "option_rows must list the options in the order of Opt");

[[nodiscard]] constexpr const OptionRow& row_of(Opt id) {
  return option_rows[static_cast<std::size_t>(id)];
}

}  // namespace vorn_test::detail
