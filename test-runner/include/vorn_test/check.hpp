// Checks for tests. A failed check stops the test by unwinding; in a build
// without exceptions it ends the process after the same report.
#pragma once

#include <cmath>
#include <concepts>
#include <expected>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "vorn_test/detail/checks.hpp"
#include "vorn_test/detail/show.hpp"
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

// Fails unless condition holds; what names the condition.
inline void check(bool condition, std::string_view what,
                  std::source_location location = std::source_location::current()) {
  if (!condition) fail("check failed: " + std::string(what), location);
}

// Comparisons: left is the observed value, right the expected; a failure
// shows both.
template <class L, class R>
void check_eq(const L& left, const R& right,
              std::source_location location = std::source_location::current()) {
  if (!detail::holds<std::equal_to<>>(left, right))
    detail::fail_equality(detail::show(left), detail::show(right), location);
}

template <class L, class R>
void check_ne(const L& left, const R& right,
              std::source_location location = std::source_location::current()) {
  detail::check_relation<std::not_equal_to<>>("!=", left, right, location);
}

template <class L, class R>
void check_lt(const L& left, const R& right,
              std::source_location location = std::source_location::current()) {
  detail::check_relation<std::less<>>("<", left, right, location);
}

template <class L, class R>
void check_le(const L& left, const R& right,
              std::source_location location = std::source_location::current()) {
  detail::check_relation<std::less_equal<>>("<=", left, right, location);
}

template <class L, class R>
void check_gt(const L& left, const R& right,
              std::source_location location = std::source_location::current()) {
  detail::check_relation<std::greater<>>(">", left, right, location);
}

template <class L, class R>
void check_ge(const L& left, const R& right,
              std::source_location location = std::source_location::current()) {
  detail::check_relation<std::greater_equal<>>(">=", left, right, location);
}

// Fails unless |left - right| <= tolerance; NaN on either side fails.
template <std::floating_point T>
void check_near(std::type_identity_t<T> left, T right, std::type_identity_t<T> tolerance,
                std::source_location location = std::source_location::current()) {
  if (!(std::fabs(left - right) <= tolerance))
    detail::fail_near(detail::show(left), detail::show(right), detail::show(tolerance), location);
}

#if defined(__cpp_exceptions) && defined(__cpp_rtti)
// Fails unless body throws an E (or a type derived from it); returns what
// was caught. A failed check inside body stops the test as it is.
template <class E, class F>
requires std::invocable<F&> E
check_throws(F&& body, std::source_location location = std::source_location::current()) {
  try {
    std::invoke(body);
  } catch (const E& caught) {
    return caught;
  } catch (const CheckFailure&) {
    throw;
  } catch (...) {
    detail::fail_throws(typeid(E), detail::describe_current_exception(), location);
  }
  detail::fail_throws(typeid(E), "nothing was thrown", location);
}
#endif

#if defined(__cpp_exceptions)
// Fails when body throws; returns what body returns.
template <class F>
requires std::invocable<F&>
decltype(auto) check_nothrow(F&& body,
                             std::source_location location = std::source_location::current()) {
  try {
    return std::invoke(body);
  } catch (const CheckFailure&) {
    throw;
  } catch (...) {
    detail::fail_nothrow(location);
  }
}
#endif

// The value of a result that had to succeed; an error fails the test and
// shows the error.
template <class T, class E>
T must_succeed(std::expected<T, E> result,
               std::source_location location = std::source_location::current()) {
  if (!result)
    fail("call had to succeed but returned an error: " + detail::show(result.error()), location);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace vorn_test

// check(condition) that shows the condition as written.
#define VORN_CHECK(...) ::vorn_test::check(static_cast<bool>(__VA_ARGS__), #__VA_ARGS__)
