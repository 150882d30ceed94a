// The section path of the calling thread's failed pass, for its report.
#pragma once

#include <string>

namespace vorn_test::detail {

// The sections the calling thread's pass has entered, as "outer / inner",
// or empty.
[[nodiscard]] std::string section_path();

// The sections the pass that is failing entered, as "outer / inner", or
// empty; cleared by the call.
[[nodiscard]] std::string take_failing_section_path();

}  // namespace vorn_test::detail
