// Run settings: what the command line and the environment decided.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_test::detail {

enum class ColourChoice : std::uint8_t { automatic, always, never };
enum class IgnoredTests : std::uint8_t { skip, include, only };

// Every total-th test of the selection, starting at index.
struct Shard {
  std::size_t index = 0;
  std::size_t total = 1;
};

struct RunSettings {
  std::vector<std::string> filters;
  std::vector<std::string> skip;
  bool exact = false;
  IgnoredTests ignored = IgnoredTests::skip;
  bool run_tests = true;
  bool run_benchmarks = false;
  bool list = false;
  std::optional<std::size_t> threads;  // from --test-threads
  bool capture = true;
  ColourChoice colour = ColourChoice::automatic;
  std::string_view format = "pretty";  // a report format's name
  bool show_output = false;
  std::optional<std::string> logfile;
  bool unlocked = false;
  bool force_run_in_process = false;
  bool exclude_expected_failures = false;
  bool fail_fast = false;
  bool report_time = false;
  bool ensure_time = false;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  // From the environment of a test engine.
  std::optional<std::string> required_filter;  // a name must also match this
  std::optional<Shard> shard;
};

}  // namespace vorn_test::detail
