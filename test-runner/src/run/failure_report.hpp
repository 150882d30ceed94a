// The runtime's report of a test that stops, written to the calling thread's
// std::cerr (its capture buffer while capture is on).
#pragma once

#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "vorn_test/events.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Thrown by vorn_test::skip; the runner ends the test as ignored.
struct Skipped {
  std::string reason;
};

// The exception being handled, as a failure describes it: "threw TYPE: ...".
[[nodiscard]] std::string describe_current_exception();

// Reports a failed check on the thread named name, where it failed.
void report_check_failure(std::string_view name, std::string_view message,
                          std::source_location location, std::string_view backtrace);

// Reports the exception being handled on the thread named name; returns the
// failure, or nothing for a failed check (reported when it failed) and for
// a skip (kept in the running test).
[[nodiscard]] std::optional<Failure> report_current_exception(std::string_view name);
[[nodiscard]] Failure report_failed_outcome(std::string_view name, std::string message);

// Without exceptions: reports the failed check on the calling thread as a
// caught one is reported, then hands it to the failed-check hook, if one is
// set, and else ends the process by abort.
// reported: the report is written already.
[[noreturn]] void end_on_failed_check(std::string_view message, std::source_location location,
                                      std::string_view backtrace, bool reported);

// Told a failed check that cannot unwind, after its report; does not return.
using FailedCheckHook = void (*)(std::string_view message) noexcept;
void set_failed_check_hook(FailedCheckHook hook) noexcept;

// Runs body (returning an Outcome) and reports how it failed, if it did:
// an exception or a failed outcome. The forced unwind of pthread_exit
// passes through.
template <class Body>
[[nodiscard]] std::optional<Failure> run_reporting(std::string_view name, Body&& body) {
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
