/*
 * Builds the text that explains a std::terminate. The text comes from the exception currently
 * handled or, when none is handled but one is in flight, from the failed check the calling thread
 * noted as thrown. Any exception while building the text yields an empty reason.
 */
#include "run/terminate_reason.hpp"

#include <exception>

#include "vorn_test/check.hpp"

namespace vorn_test::detail {
namespace {

struct ThrownCheck {
  bool in_flight = false;
  std::string message;
  std::source_location location;
};
thread_local ThrownCheck thrown_check;

// This goes unused when the code is built without exceptions.
[[maybe_unused]] std::string describe_check(std::string_view message,
                                            const std::source_location& location) {
  return ": a check failed at " + std::string(location.file_name()) + ':' +
         std::to_string(location.line()) + ':' + std::to_string(location.column()) + ":\n" +
         std::string(message);
}

}  // namespace

void note_check_thrown(std::string_view message, std::source_location location) {
  thrown_check.in_flight = true;
  thrown_check.message = message;
  thrown_check.location = location;
}

void forget_check_thrown() noexcept { thrown_check.in_flight = false; }

std::string terminate_reason() noexcept {
#if defined(__cpp_exceptions)
  try {
    // No exception is being handled, yet one is unwinding: the check noted on this thread
    // describes it, since rethrowing cannot reach it.
    if (!std::current_exception() && std::uncaught_exceptions() > 0 && thrown_check.in_flight) {
      return describe_check(thrown_check.message, thrown_check.location);
    }
    try {
      if (auto current = std::current_exception()) std::rethrow_exception(current);
    } catch (const CheckFailure& failure) {
      return describe_check(failure.message, failure.location);
    } catch (const std::exception& error) {
      return std::string(": ") + error.what();
    } catch (...) {
      return ": an exception of unknown type";
    }
  } catch (...) {
    // Out of memory while describing it: the report goes without.
  }
#endif
  return {};
}

}  // namespace vorn_test::detail
