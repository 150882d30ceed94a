// Checks for tests. A failed check stops the test by unwinding.
#pragma once

#include <concepts>
#include <expected>
#include <source_location>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "vorn_test/export.hpp"

namespace vorn_test {

// Thrown by a failed check; the runner catches it on the test's thread.
struct VORN_TEST_EXPORT CheckFailure {
  std::string message;
  std::source_location location;
  std::string backtrace;  // empty unless stack traces are on
};

[[noreturn]] VORN_TEST_EXPORT void fail(
    std::string message, std::source_location location = std::source_location::current());

namespace detail {

template <class T>
std::string show(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
  }
}

[[noreturn]] VORN_TEST_EXPORT void fail_equality(const std::string& left, const std::string& right,
                                                 std::source_location location);

}  // namespace detail

// Fails unless condition holds; what names the condition.
inline void check(bool condition, std::string_view what,
                  std::source_location location = std::source_location::current()) {
  if (!condition) fail("check failed: " + std::string(what), location);
}

// Fails unless left == right; left is the observed value, right the expected.
template <class L, class R>
void check_eq(const L& left, const R& right,
              std::source_location location = std::source_location::current()) {
  if (!(left == right)) detail::fail_equality(detail::show(left), detail::show(right), location);
}

// The value of a result that had to succeed; an error fails the test and
// shows the error through operator<<.
template <class T, class E>
T must_succeed(std::expected<T, E> result,
               std::source_location location = std::source_location::current()) {
  if (!result)
    fail("call had to succeed but returned an error: " + detail::show(result.error()), location);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace vorn_test
