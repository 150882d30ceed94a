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

// For a thread other than the serving one once a request has arrived: waits
// for the process to end by it (within the bound of the death path), so that
// the run never ends another way meanwhile. Returns at once without one.
void await_termination_end() noexcept;

}  // namespace vorn_test::detail
