// The registrations of the macros, as the runner reads them.
#pragma once

#include <span>

#include "vorn_test/detail/registry_entries.hpp"

namespace vorn_test::detail {

// The registered setups and teardowns in name order; none when the
// registrations are refused (registered_tests() says why).
[[nodiscard]] std::span<const RunHook* const> registered_run_hooks();

}  // namespace vorn_test::detail
