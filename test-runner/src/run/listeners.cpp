/*
 * Collects the listeners made by the listener-stage run hooks: make_registered_listeners points
 * being_made at a local vector while those hooks run, and add_listener appends to it. Outside that
 * window, and for a null listener, add_listener drops what it is given.
 */
#include "run/listeners.hpp"

#include "run/run_hooks.hpp"
#include "vorn_test/detail/listener_registration.hpp"

namespace vorn_test::detail {
namespace {

// Where add_listener puts what the hooks make, while they run.
Listeners* being_made = nullptr;

}  // namespace

void add_listener(std::unique_ptr<Listener> listener) {
  if (being_made != nullptr && listener) being_made->push_back(std::move(listener));
}

std::expected<Listeners, std::string> make_registered_listeners(
    std::span<const NamedRunHook> hooks) {
  Listeners made;
  being_made = &made;
  auto ran = run_hooks(hooks, RunHook::Stage::listener);
  being_made = nullptr;
  if (!ran) return std::unexpected(std::move(ran.error()));
  return made;
}

}  // namespace vorn_test::detail
