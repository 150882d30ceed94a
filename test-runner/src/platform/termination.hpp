// Termination requests: the first SIGTERM or SIGINT ends the process
// through the death path on a thread of the runner's own (hooks, then the
// reports), then by that signal; a second one ends it at once.
#pragma once

#include <signal.h>

namespace vorn_test::detail {

// While it lives, this thread takes no termination request: one that comes
// waits, or goes to another thread, so that it is never served in a handler
// that interrupts what this thread holds (the switch between report files).
class TerminationDeferred {
 public:
  TerminationDeferred() noexcept;
  ~TerminationDeferred();
  TerminationDeferred(const TerminationDeferred&) = delete;
  TerminationDeferred& operator=(const TerminationDeferred&) = delete;

 private:
  sigset_t previous_{};
};

// Installs the handlers of the signals whose disposition is the default.
// Called once, at start. Until the serving thread is started, a request is
// served in the handler, on the thread that took the signal.
void install_termination_handlers() noexcept;

// Starts the thread that serves the requests, once a test has run long
// enough that one may come while it runs; later calls do nothing.
void start_termination_server() noexcept;

// Whether a termination request has arrived: no further test starts.
[[nodiscard]] bool termination_requested() noexcept;

// For a thread other than the serving one once a request has arrived: waits
// for the process to end by it (within the bound of the death path), so that
// the run never ends another way meanwhile. Returns at once without one.
void await_termination_end() noexcept;

}  // namespace vorn_test::detail
