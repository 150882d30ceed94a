// The child side of process mode: runs exactly one test and hands its
// outcome to the runner over the channel.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "run/registry.hpp"
#include "run/run_plan.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Runs the requested test of tests on a thread with the requested stack,
// its output going to descriptors 1 and 2, between the run's setup and
// teardown hooks (so that the test sees what they make in this process), and
// ends the process once the outcome is handed over, with status 0 for a test
// that passed or was ignored and 1 for one that failed; status 101 when the
// runner is gone, no test has that name, or the request or descriptor 3 is
// not a runner's (refused with an `error:` line).
[[noreturn]] void run_as_child(std::span<const TestEntry* const> tests,
                               std::span<const NamedRunHook> hooks,
                               const std::expected<ChildRequest, std::string>& request);

}  // namespace vorn_test::detail
