// A project's own listener of the run's events (vorn_test/events.hpp):
//
//   class Timeline : public vorn_test::Listener { ... };
//   VORN_TEST_LISTENER(timeline, Timeline);
//
// registers it as VORN_TEST registers a test, in a linker section and
// without a static initialiser. The runner makes one Timeline when a run
// starts (not for --list or --help, nor in process mode's children),
// before the run's setup hooks, tells it every event of the run, and
// destroys it after the teardown hooks. docs/listeners.md gives each hook's
// rules.
#pragma once

#include <memory>

#include "vorn_test/detail/listener_registration.hpp"
#include "vorn_test/events.hpp"
#include "vorn_test/test.hpp"

#define VORN_TEST_LISTENER(name, Type)                                              \
  VORN_TEST_DETAIL_HOOK(name, listener, sizeof("VORN_TEST_LISTENER(") - 1) {        \
    ::vorn_test::detail::add_listener(std::make_unique<Type>());                    \
  }                                                                                 \
  static_assert(true)
