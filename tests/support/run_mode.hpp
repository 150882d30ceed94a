// Thread mode or process mode for a fixture's run, and whether the suite is
// sanitized (a sanitizer's report can stand in for the runner's).
#pragma once

#include <string>

#include "support/subprocess.hpp"

namespace test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

enum class Mode { threads, processes };

inline std::string mode_name(Mode mode) { return mode == Mode::threads ? "threads" : "processes"; }

// The run in the given mode: process mode by its variable.
inline Invocation in_mode(Invocation invocation, Mode mode) {
  if (mode == Mode::processes) invocation.environment["VORN_TEST_PROCESSES"] = "1";
  return invocation;
}

}  // namespace test_support
