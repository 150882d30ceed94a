/*
 * Runs the hooks of one stage through run_reporting under the thread name "main", keeping the
 * first failure as "run STAGE `NAME` failed: ..."; the setup and listener stages stop at it, while
 * the teardown stage still runs every later hook.
 */
#include "run/run_hooks.hpp"

#include <iostream>
#include <optional>

#include "run/failure_report.hpp"

namespace vorn_test::detail {

std::expected<void, std::string> run_hooks(std::span<const NamedRunHook> hooks,
                                           RunHook::Stage stage) {
  const std::string_view what = stage == RunHook::Stage::setup      ? "setup"
                                : stage == RunHook::Stage::teardown ? "teardown"
                                                                    : "listener";
  std::optional<std::string> first_failure;
  for (const NamedRunHook& hook : hooks) {
    if (hook.stage != stage) continue;
    const auto failure = run_reporting("main", [&hook] {
      hook.run();
      return Outcome::success();
    });
    if (failure && !first_failure) {
      first_failure =
          "run " + std::string(what) + " `" + hook.name + "` failed: " + failure->text();
      if (stage != RunHook::Stage::teardown) break;
    }
  }
  // Standard error is flushed so the hooks' reports are out before the caller reports the result.
  std::cerr.flush();
  if (first_failure) return std::unexpected(*first_failure);
  return {};
}

}  // namespace vorn_test::detail
