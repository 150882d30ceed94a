// The registrations of the macros, as the runner reads them.
#pragma once

#include <span>
#include <string>

#include "vorn_test/detail/registry_entries.hpp"

namespace vorn_test::detail {

// A run setup or teardown with its registered name.
struct NamedRunHook {
  std::string name;
  RunHook::Stage stage;
  void (*run)();
};

// The registered setups and teardowns in name order; none when the
// registrations are refused (registered_tests() says why).
[[nodiscard]] std::span<const NamedRunHook> registered_run_hooks();

}  // namespace vorn_test::detail
