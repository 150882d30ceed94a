#include "run/run_hooks.hpp"

#include <iostream>
#include <optional>

#include "platform/process_runtime.hpp"
#include "run/failure_report.hpp"

namespace vorn_test::detail {
namespace {

// Left without returning from the hook: only the forced unwind of
// pthread_exit passes run_reporting, and the runner's thread must not end.
struct HookReturn {
  std::string_view phase;
  bool returned = false;
  ~HookReturn() {
    if (!returned) end_run_early("pthread_exit", phase);
  }
};

}  // namespace

std::expected<void, std::string> run_hooks(std::span<const NamedRunHook> hooks,
                                           RunHook::Stage stage, bool guard_exit) {
  const std::string_view what = stage == RunHook::Stage::setup      ? "setup"
                                : stage == RunHook::Stage::teardown ? "teardown"
                                                                    : "listener";
  std::optional<std::string> first_failure;
  for (const NamedRunHook& hook : hooks) {
    if (hook.stage != stage) continue;
    const std::string phase = "in run " + std::string(what) + " `" + hook.name + "`";
    std::optional<RunInProgress> guarded;
    if (guard_exit) guarded.emplace(phase);
    HookReturn hook_return{.phase = phase};
    const auto failure = run_reporting("main", [&hook] {
      hook.run();
      return Outcome::success();
    });
    hook_return.returned = true;
    if (failure && !first_failure) {
      first_failure =
          "run " + std::string(what) + " `" + hook.name + "` failed: " + failure->text();
      if (stage != RunHook::Stage::teardown) break;
    }
  }
  std::cerr.flush();
  if (first_failure) return std::unexpected(*first_failure);
  return {};
}

}  // namespace vorn_test::detail
