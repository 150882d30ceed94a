// The listeners a project registers with VORN_TEST_LISTENER.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "run/registry.hpp"
#include "vorn_test/events.hpp"

namespace vorn_test::detail {

using Listeners = std::vector<std::unique_ptr<Listener>>;

// Runs the listener hooks in name order, each of which makes its listener;
// the error names the first that failed (its constructor threw).
[[nodiscard]] std::expected<Listeners, std::string> make_registered_listeners(
    std::span<const NamedRunHook> hooks);

}  // namespace vorn_test::detail
