// The run plan: the settings of the command line completed from the
// environment. Every environment variable of the runner is read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// A report format that writes a document for tools.
struct MachineFormat {
  std::string_view name;
  bool whole_document;  // one document a run: not continued by a later pass
};

// What the plan is made against: the vocabulary of the report formats,
// handed down by the layer that owns them, and the console's kind.
struct PlanContext {
  std::span<const MachineFormat> machine_formats;
  bool stdout_is_terminal = false;
};

struct RunPlan {
  RunSettings settings;             // capture, filter and shard as the environment leaves them
  bool colour = false;              // the console report is coloured
  std::optional<std::string> term;  // the terminal whose colours it takes
  const MachineFormat* machine_document = nullptr;  // --format names a machine format
  std::optional<std::string> shard_status_file;     // touched before the run
  std::optional<std::string> premature_exit_file;   // exists while the run is under way
  std::vector<ReportFileRequest> report_files;
  // What only a run reads (a list leaves these at their defaults).
  std::size_t threads = 1;
  std::size_t stack_size = 2 * 1024 * 1024;
  std::optional<std::uint64_t> shuffle_seed;  // set: a shuffled run
  bool seed_per_pass = false;                 // drawn, not given: each pass draws its own
  std::optional<TimeLimits> time_limits;      // set with --ensure-time
  bool backtrace = false;
  bool break_on_failure = false;  // SIGTRAP at a failed check under a debugger
  bool process_mode = false;      // each test in a child process of its own
  Repeat repeat;
  std::optional<int> skip_status;  // the status of a run whose tests were all ignored
};

// What a child process of a run in process mode is asked to run.
struct ChildRequest {
  long parent = 0;    // the runner's process id
  std::string token;  // the one the runner wrote into the child's channel
  std::string test;
  std::size_t stack_size = 2 * 1024 * 1024;
  bool backtrace = false;
  bool break_on_failure = false;
};

// The environment variable that makes a process such a child.
inline constexpr std::string_view child_variable = "VORN_TEST_CHILD";

// "VORN_TEST_CHILD=PID:TOKEN:NAME" for a child of this process that runs
// test, its channel holding token.
[[nodiscard]] std::string child_assignment(long parent, std::string_view token,
                                           std::string_view test);

// What the child variable asks for: nullopt where it is not set, an error
// where it is set but not as a runner sets it.
[[nodiscard]] std::optional<std::expected<ChildRequest, std::string>> child_request(
    const Environment& environment);

// The error is the runtime's report of a bad value, in the order a run
// meets them: shard, report files, thread count, shuffle, time limits, repeat.
[[nodiscard]] std::expected<RunPlan, std::string> plan_run(RunSettings settings,
                                                           const Environment& environment,
                                                           const CgroupPaths& cgroup,
                                                           const PlanContext& context);

// The refusal of a planned run that cannot go ahead as asked, in this order:
// a machine format on standard output with capture off, a whole document on
// standard output with repeat, a report file of a format that is not a
// machine one.
[[nodiscard]] std::expected<void, std::string> check_run(const RunPlan& plan,
                                                         const PlanContext& context);

}  // namespace vorn_test::detail
