// The calling thread's stack, as text for a failure report.
#pragma once

#include <string>

namespace vorn_test::detail {

// "stack backtrace:" and one line per frame, innermost first, from the
// caller of this function: function names and source lines where the
// executable's symbols and debug information give them, else addresses.
[[nodiscard]] std::string stack_trace();

}  // namespace vorn_test::detail
