// What VORN_TEST_LISTENER's registration calls (vorn_test/listener.hpp).
#pragma once

#include <memory>

#include "vorn_test/events.hpp"
#include "vorn_test/export.hpp"

namespace vorn_test::detail {

// Hands the runner a listener when the run starts; called by the hook that
// VORN_TEST_LISTENER registers, and only then.
VORN_TEST_EXPORT void add_listener(std::unique_ptr<Listener> listener);

}  // namespace vorn_test::detail
