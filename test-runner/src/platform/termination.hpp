// Termination requests: the first SIGTERM or SIGINT ends the process
// through the death path on a thread of the runner's own (hooks, then the
// reports), then by that signal; a second one ends it at once.
#pragma once

namespace vorn_test::detail {

// Installs the handlers of the signals whose disposition is the default,
// and starts the thread that serves them. Called once, at start.
void install_termination_handlers() noexcept;

// Whether a termination request has arrived: no further test starts.
[[nodiscard]] bool termination_requested() noexcept;

}  // namespace vorn_test::detail
