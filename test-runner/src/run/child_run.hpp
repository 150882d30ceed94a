// The child side of process mode: runs exactly one test and hands its
// outcome to the runner over the channel.
#pragma once

#include <span>

#include "run/registry.hpp"
#include "run/run_plan.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Runs the requested test of tests on a thread with the requested stack,
// its output going to descriptors 1 and 2, between the run's setup and
// teardown hooks (so that the test sees what they make in this process), and
// ends the process with status 0 once the outcome is handed over; status 101
// when the runner is gone or no test has that name.
[[noreturn]] void run_as_child(std::span<const TestEntry* const> tests,
                               std::span<const NamedRunHook> hooks, const ChildRequest& request);

}  // namespace vorn_test::detail
