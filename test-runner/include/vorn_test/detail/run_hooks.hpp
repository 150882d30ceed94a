// Run setup and teardown: functions the runner calls once on its own
// thread, before the first test and after the last (runner.cpp).
#pragma once

#include <string_view>

#include "vorn_test/detail/registration.hpp"

#define VORN_TEST_DETAIL_HOOK_SECTION "vorn_test_run_hooks"

namespace vorn_test::detail {

struct RunHook {
  enum class Stage : unsigned char { setup, teardown };
  std::string_view name;
  Stage stage;
  void (*run)();
  SourcePosition position;
};

template <class Info, RunHook::Stage stage, void (*body)()>
struct HookRegistration {
  static constexpr RunHook hook{Registration<Info>::name.view(), stage, body,
                                Info::vorn_test_position};
  static constexpr const RunHook* pointer = &hook;
};

}  // namespace vorn_test::detail
