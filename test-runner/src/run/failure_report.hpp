// The runtime's report of a test that stops, written to the calling thread's
// std::cerr (its capture buffer while capture is on).
#pragma once

#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Reports the exception being handled on the thread named name; returns the
// failure message.
[[nodiscard]] std::string report_current_exception(std::string_view name);
[[nodiscard]] std::string report_failed_outcome(std::string_view name, std::string message);

// Without exceptions: reports the failed check on the calling thread as a
// caught one is reported, then hands it to the failed-check hook, if one is
// set, and else ends the process by abort.
[[noreturn]] void end_on_failed_check(std::string_view message, std::source_location location,
                                      std::string_view backtrace);

// Told a failed check that cannot unwind, after its report; does not return.
using FailedCheckHook = void (*)(std::string_view message) noexcept;
void set_failed_check_hook(FailedCheckHook hook) noexcept;

// Runs body (returning an Outcome) and reports how it failed, if it did:
// a failed check, an exception or a failed outcome. The forced unwind of
// pthread_exit passes through.
template <class Body>
[[nodiscard]] std::optional<std::string> run_reporting(std::string_view name, Body&& body) {
#if !defined(__cpp_exceptions)
  // A failed check ends the process itself (end_on_failed_check).
  Outcome outcome = body();
  if (outcome.passed) return std::nullopt;
  return report_failed_outcome(name, std::move(outcome.message));
#else
  try {
    Outcome outcome = body();
    if (outcome.passed) return std::nullopt;
    return report_failed_outcome(name, std::move(outcome.message));
  } catch (...) {
    // The forced unwind of pthread_exit is no C++ exception, so it has no
    // exception_ptr; it must go on.
    if (!std::current_exception()) throw;
    return report_current_exception(name);
  }
#endif
}

}  // namespace vorn_test::detail
