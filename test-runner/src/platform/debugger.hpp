// Stopping in a debugger at a failed check.
#pragma once

namespace vorn_test::detail {

void set_break_on_failure(bool enabled) noexcept;

// With breaking on, and a tracer attached to the calling thread, raises
// SIGTRAP, so that the debugger stops at the caller.
void break_if_traced() noexcept;

}  // namespace vorn_test::detail
