// Run setup and teardown: functions the runner calls once on its own
// thread, before the first test and after the last (runner.cpp).
#pragma once

#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/registry_entries.hpp"

namespace vorn_test::detail {

template <class Info, RunHook::Stage stage, void (*body)()>
struct HookRegistration {
  static constexpr RunHook hook{make_record<Info>({}, false, nullptr), stage, body};
  static constexpr const RunHook* pointer = &hook;
};

}  // namespace vorn_test::detail
