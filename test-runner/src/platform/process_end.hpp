// How a process that a test or a signal ends early ends: what the layers
// above are told, the bound on the time their work may take, and the death
// by a signal that follows.
#pragma once

#include <string_view>

namespace vorn_test::detail {

// Why the process ends before the run finished.
struct ProcessEnd {
  std::string_view thread;  // the thread that ended it (for a signal: the one that took it)
  int signal = 0;           // SIGTERM or SIGINT for a termination request, else 0
};

// Told, once, while the process ends early. Hooks added with
// add_process_end_hook (up to 8, for work that must come first, such as
// ending child processes) run in the order added, then the death hook (the
// reports).
using ProcessEndHook = void (*)(const ProcessEnd& end) noexcept;
void add_process_end_hook(ProcessEndHook hook) noexcept;
void set_death_hook(ProcessEndHook hook) noexcept;
void run_process_end_hooks(const ProcessEnd& end) noexcept;

// From now, the process ends by signal_number within 5 seconds whatever the
// hooks, and test code to signal dispositions and masks, do: a watchdog
// thread is started for it. Safe in a signal handler.
void bound_process_end(int signal_number) noexcept;

// Made at start where the bound needs a thread of its own in advance (under
// ThreadSanitizer); nothing elsewhere.
void prepare_process_end() noexcept;

// Ends the process by signal_number, with its default action.
[[noreturn]] void die_by(int signal_number) noexcept;

// The signal's name, as SIGTERM.
[[nodiscard]] std::string_view signal_name(int signal_number) noexcept;

}  // namespace vorn_test::detail
