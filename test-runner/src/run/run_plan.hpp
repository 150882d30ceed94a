// The run plan: the settings of the command line completed from the
// environment. Every environment variable of the runner is read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/settings.hpp"
#include "platform/cpu_count.hpp"
#include "run/time_limits.hpp"

namespace vorn_test::detail {

// Looks up an environment variable; null when unset.
using Environment = std::function<const char*(const char*)>;

[[nodiscard]] Environment process_environment();

// Whether the experimental-features switch is accepted.
[[nodiscard]] bool experimental_build(const Environment& environment);

// A machine-readable report written to a file beside the console report.
struct ReportFileRequest {
  std::string format;
  std::string path;
};

// How often the selection runs: passes times, or without end with
// until_failure; a pass with a failure ends the run.
struct Repeat {
  std::size_t passes = 1;
  bool until_failure = false;
};

struct RunPlan {
  RunSettings settings;  // capture, filter and shard as the environment leaves them
  std::optional<std::string> shard_status_file;    // touched before the run
  std::optional<std::string> premature_exit_file;  // exists while the run is under way
  std::vector<ReportFileRequest> report_files;
  // What only a run reads (a list leaves these at their defaults).
  std::size_t threads = 1;
  std::size_t stack_size = 2 * 1024 * 1024;
  std::optional<std::uint64_t> shuffle_seed;  // set: a shuffled run
  std::optional<TimeLimits> time_limits;      // set with --ensure-time
  bool backtrace = false;
  bool break_on_failure = false;  // SIGTRAP at a failed check under a debugger
  Repeat repeat;
};

// The error is the runtime's report of a bad value, in the order a run
// meets them: shard, report files, thread count, shuffle, time limits, repeat.
[[nodiscard]] std::expected<RunPlan, std::string> plan_run(RunSettings settings,
                                                           const Environment& environment,
                                                           const CgroupPaths& cgroup);

}  // namespace vorn_test::detail
