// What a process ended by std::terminate says about the exception that
// caused it, failed checks included.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vorn_test::detail {

// The failed check being thrown on the calling thread, kept until it is
// caught: a throw out of a noexcept function ends the process without
// handing the exception to the terminate handler.
void note_check_thrown(std::string_view message, std::source_location location);
void forget_check_thrown() noexcept;

// ": a check failed at FILE:LINE:COLUMN:\nMESSAGE", ": WHAT", ": an
// exception of unknown type", or "" with nothing in flight; for the
// process runtime's terminate handler (set_terminate_reason).
[[nodiscard]] std::string terminate_reason() noexcept;

}  // namespace vorn_test::detail
