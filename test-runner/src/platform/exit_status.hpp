// The process's exit status on every failure of a run.
#pragma once

namespace vorn_test::detail {

inline constexpr int failure_status = 101;

}  // namespace vorn_test::detail
