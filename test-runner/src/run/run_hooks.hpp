// Running the run's setup and teardown hooks.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "run/registry.hpp"

namespace vorn_test::detail {

// Runs the hooks of one stage in name order on the calling thread; the
// first failure stops a setup (and is the message), a teardown goes on to
// the next. Their reports go to standard error. guard_exit: a hook that
// ends the process (exit, quick_exit) fails the run, naming the hook.
[[nodiscard]] std::expected<void, std::string> run_hooks(std::span<const NamedRunHook> hooks,
                                                         RunHook::Stage stage,
                                                         bool guard_exit = false);

}  // namespace vorn_test::detail
