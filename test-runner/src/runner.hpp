// The runner's entry: command line, then help, list or run.
#pragma once

#include <chrono>
#include <span>

#include "platform/cpu_count.hpp"
#include "run/registry.hpp"
#include "run/run_plan.hpp"
#include "run/scheduler.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Where a run reads and writes; the suite points these elsewhere.
struct RunnerContext {
  Environment environment = process_environment();
  int stdout_fd = 1;
  int stderr_fd = 2;
  CgroupPaths cgroup;
  std::chrono::milliseconds long_running = std::chrono::seconds(60);
  ThreadFunctions thread_functions = {};
  std::span<const NamedRunHook> hooks;  // run setups and teardowns
};

// The exit status: 0 or 101.
[[nodiscard]] int run_main(std::span<const TestEntry* const> tests,
                           std::span<const char* const> args, const RunnerContext& context);

}  // namespace vorn_test::detail
