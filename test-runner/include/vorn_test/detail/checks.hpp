// The checks, without the string, stream or container headers: check_* stop
// the test when they fail, expect_* record the failure and let the test go
// on. Values are compared here and shown out of line (show.hpp); every
// failure takes one path (check.cpp).
#pragma once

#include <cstddef>
#include <source_location>
#include <type_traits>
#include <utility>

#include "vorn_test/detail/show.hpp"
#include "vorn_test/detail/text.hpp"
#include "vorn_test/export.hpp"

namespace vorn_test {

// Fails the test with message and stops it.
[[noreturn]] VORN_TEST_EXPORT void fail(
    detail::Text message, std::source_location location = std::source_location::current());

// Ends the test as ignored, with the reason in the report; a failure
// recorded before stays a failure.
[[noreturn]] VORN_TEST_EXPORT void skip(detail::Text reason = {});

// Tolerances of check_near besides an absolute one.
struct Relative {
  double fraction;  // of the larger magnitude
};
struct Ulps {
  unsigned long long count;  // units in the last place
};
constexpr Relative relative(double fraction) { return {fraction}; }
constexpr Ulps ulps(unsigned long long count) { return {count}; }

// A predicate with the words that describe it, for check_that.
template <class F>
struct Predicate {
  detail::Text description;  // a literal, or text that outlives the check
  F test;
};
template <class F>
constexpr Predicate<F> satisfies(detail::Text description, F test) {
  return {description, static_cast<F&&>(test)};
}

// Shown with any failure in its scope on this thread: a message, at its
// position (pass a caller's std::source_location to name the caller).
class VORN_TEST_EXPORT ScopedTrace {
 public:
  explicit ScopedTrace(detail::Text message,
                       std::source_location location = std::source_location::current());
  ~ScopedTrace();
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;
};

namespace detail {

enum class Relation : unsigned char { eq, ne, lt, le, gt, ge };

// The one failure path: records the failure in the running test, writes
// its report, and stops the test when fatal (always outside a test).
VORN_TEST_EXPORT void fail_condition(bool fatal, Text what, std::source_location location);
VORN_TEST_EXPORT void fail_relation(bool fatal, Relation relation, Text left_text, Text right_text,
                                    Shown left, Shown right, std::source_location location);
VORN_TEST_EXPORT void fail_near(bool fatal, Shown left, Shown right, Shown tolerance,
                                std::source_location location);
VORN_TEST_EXPORT void fail_near_relative(bool fatal, Shown left, Shown right, double fraction,
                                         std::source_location location);
VORN_TEST_EXPORT void fail_near_ulps(bool fatal, Shown left, Shown right, unsigned long long count,
                                     unsigned long long distance, std::source_location location);
VORN_TEST_EXPORT void fail_predicate(bool fatal, Text expression, Text description, Shown value,
                                     std::source_location location);
// In a handler: rethrows a failed check or a skip; else the caught
// exception is the failure.
VORN_TEST_EXPORT void fail_throws(bool fatal, const char* type_signature, bool thrown,
                                  std::source_location location);
VORN_TEST_EXPORT void fail_nothrow(bool fatal, std::source_location location);
VORN_TEST_EXPORT void fail_error(Shown error, std::source_location location);

[[nodiscard]] VORN_TEST_EXPORT bool within_relative(double left, double right, double fraction);
[[nodiscard]] VORN_TEST_EXPORT unsigned long long ulp_distance(double left, double right);
[[nodiscard]] VORN_TEST_EXPORT unsigned long long ulp_distance(float left, float right);

// Shows the value as captured, with any failure in its scope on this thread.
class VORN_TEST_EXPORT ScopedCapture {
 public:
  ScopedCapture(Text expression, Shown value);
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;
};

// Integers compare by value whatever their signedness; character pointers
// and arrays as text (a null pointer before any text); anything else
// through its own operators.
template <class T>
concept plain_integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !plain_char<T>;

template <class T>
concept c_text = char_pointer<T> || char_array<T>;

struct CText {
  const char* chars;  // null for a null pointer
  std::size_t length;
};

template <class T>
constexpr CText c_text_of(const T& value) {
  if constexpr (char_pointer<T>) {
    return {value, value == nullptr ? 0 : __builtin_strlen(value)};
  } else {
    std::size_t length = 0;
    while (length < std::extent_v<T> && value[length] != '\0') ++length;
    return {value, length};
  }
}

// <0, 0 or >0 as left orders before, with or after right.
constexpr int compare_c_text(CText left, CText right) {
  if (left.chars == nullptr || right.chars == nullptr)
    return (left.chars != nullptr) - (right.chars != nullptr);
  for (std::size_t i = 0; i < left.length && i < right.length; ++i) {
    const auto l = static_cast<unsigned char>(left.chars[i]);
    const auto r = static_cast<unsigned char>(right.chars[i]);
    if (l != r) return l < r ? -1 : 1;
  }
  return (left.length > right.length) - (left.length < right.length);
}

template <Relation relation, class L, class R>
constexpr bool holds(const L& left, const R& right) {
  if constexpr (plain_integer<L> && plain_integer<R>) {
    if constexpr (relation == Relation::eq) return std::cmp_equal(left, right);
    if constexpr (relation == Relation::ne) return std::cmp_not_equal(left, right);
    if constexpr (relation == Relation::lt) return std::cmp_less(left, right);
    if constexpr (relation == Relation::le) return std::cmp_less_equal(left, right);
    if constexpr (relation == Relation::gt) return std::cmp_greater(left, right);
    if constexpr (relation == Relation::ge) return std::cmp_greater_equal(left, right);
  } else if constexpr (c_text<L> && c_text<R>) {
    const int order = compare_c_text(c_text_of(left), c_text_of(right));
    if constexpr (relation == Relation::eq) return order == 0;
    if constexpr (relation == Relation::ne) return order != 0;
    if constexpr (relation == Relation::lt) return order < 0;
    if constexpr (relation == Relation::le) return order <= 0;
    if constexpr (relation == Relation::gt) return order > 0;
    if constexpr (relation == Relation::ge) return order >= 0;
  } else {
    if constexpr (relation == Relation::eq) return static_cast<bool>(left == right);
    if constexpr (relation == Relation::ne) return static_cast<bool>(left != right);
    if constexpr (relation == Relation::lt) return static_cast<bool>(left < right);
    if constexpr (relation == Relation::le) return static_cast<bool>(left <= right);
    if constexpr (relation == Relation::gt) return static_cast<bool>(left > right);
    if constexpr (relation == Relation::ge) return static_cast<bool>(left >= right);
  }
}

template <bool fatal, Relation relation, class L, class R>
void compare(const L& left, const R& right, Text left_text, Text right_text,
             std::source_location location) {
  if (!holds<relation>(left, right)) {
    fail_relation(fatal, relation, left_text, right_text, shown(left), shown(right), location);
  }
}

template <class T>
constexpr T magnitude(T value) {
  return value < 0 ? -value : value;
}

template <bool fatal, class T>
void near(T left, T right, T tolerance, std::source_location location) {
  if (!(magnitude(left - right) <= tolerance))
    fail_near(fatal, shown(left), shown(right), shown(tolerance), location);
}

template <bool fatal, class T>
void near(T left, T right, Relative tolerance, std::source_location location) {
  if (!within_relative(static_cast<double>(left), static_cast<double>(right), tolerance.fraction))
    fail_near_relative(fatal, shown(left), shown(right), tolerance.fraction, location);
}

template <bool fatal, class T>
void near(T left, T right, Ulps tolerance, std::source_location location) {
  const unsigned long long distance = ulp_distance(left, right);
  if (!(distance <= tolerance.count))
    fail_near_ulps(fatal, shown(left), shown(right), tolerance.count, distance, location);
}

template <bool fatal, class T, class F>
void that(const T& value, const Predicate<F>& predicate, Text expression,
          std::source_location location) {
  if (!static_cast<bool>(predicate.test(value)))
    fail_predicate(fatal, expression, predicate.description, shown(value), location);
}

template <class T>
concept ulp_type = std::is_same_v<T, float> || std::is_same_v<T, double>;

template <class T>
concept floating = std::is_floating_point_v<T>;

template <class F>
concept callable = requires(F& body) {
  body();
};

}  // namespace detail

// Fails unless condition holds; what names the condition.
inline void check(bool condition, detail::Text what,
                  std::source_location location = std::source_location::current()) {
  if (!condition) detail::fail_condition(true, what, location);
}
inline void expect(bool condition, detail::Text what,
                   std::source_location location = std::source_location::current()) {
  if (!condition) detail::fail_condition(false, what, location);
}

// Comparisons: left is the observed value, right the expected; a failure
// shows both.
#define VORN_TEST_DETAIL_RELATION(check_name, expect_name, relation)                   \
  template <class L, class R>                                                          \
  void check_name(const L& left, const R& right,                                       \
                  std::source_location location = std::source_location::current()) {   \
    detail::compare<true, detail::Relation::relation>(left, right, {}, {}, location);  \
  }                                                                                    \
  template <class L, class R>                                                          \
  void expect_name(const L& left, const R& right,                                      \
                   std::source_location location = std::source_location::current()) {  \
    detail::compare<false, detail::Relation::relation>(left, right, {}, {}, location); \
  }
VORN_TEST_DETAIL_RELATION(check_eq, expect_eq, eq)
VORN_TEST_DETAIL_RELATION(check_ne, expect_ne, ne)
VORN_TEST_DETAIL_RELATION(check_lt, expect_lt, lt)
VORN_TEST_DETAIL_RELATION(check_le, expect_le, le)
VORN_TEST_DETAIL_RELATION(check_gt, expect_gt, gt)
VORN_TEST_DETAIL_RELATION(check_ge, expect_ge, ge)
#undef VORN_TEST_DETAIL_RELATION

// Fails unless |left - right| <= tolerance (absolute), within a fraction of
// the larger magnitude (relative(f)) or within a number of representable
// values (ulps(n)); NaN on either side fails.
template <detail::floating T>
void check_near(std::type_identity_t<T> left, T right, std::type_identity_t<T> tolerance,
                std::source_location location = std::source_location::current()) {
  detail::near<true>(left, right, tolerance, location);
}
template <detail::floating T>
void expect_near(std::type_identity_t<T> left, T right, std::type_identity_t<T> tolerance,
                 std::source_location location = std::source_location::current()) {
  detail::near<false>(left, right, tolerance, location);
}
template <detail::floating T>
void check_near(std::type_identity_t<T> left, T right, Relative tolerance,
                std::source_location location = std::source_location::current()) {
  detail::near<true>(left, right, tolerance, location);
}
template <detail::floating T>
void expect_near(std::type_identity_t<T> left, T right, Relative tolerance,
                 std::source_location location = std::source_location::current()) {
  detail::near<false>(left, right, tolerance, location);
}
template <detail::ulp_type T>
void check_near(std::type_identity_t<T> left, T right, Ulps tolerance,
                std::source_location location = std::source_location::current()) {
  detail::near<true>(left, right, tolerance, location);
}
template <detail::ulp_type T>
void expect_near(std::type_identity_t<T> left, T right, Ulps tolerance,
                 std::source_location location = std::source_location::current()) {
  detail::near<false>(left, right, tolerance, location);
}

// Fails unless the predicate holds for value; shows its description and the value.
template <class T, class F>
void check_that(const T& value, const Predicate<F>& predicate,
                std::source_location location = std::source_location::current()) {
  detail::that<true>(value, predicate, {}, location);
}
template <class T, class F>
void expect_that(const T& value, const Predicate<F>& predicate,
                 std::source_location location = std::source_location::current()) {
  detail::that<false>(value, predicate, {}, location);
}

// Fails unless body throws an E (or a type derived from it); returns what
// was caught. A failed check inside body stops the test as it is.
template <class E, detail::callable F>
E check_throws(F&& body, std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (const E& caught) {
    return caught;
  } catch (...) {
    detail::fail_throws(true, detail::type_signature<E>(), true, location);
  }
  detail::fail_throws(true, detail::type_signature<E>(), false, location);
  __builtin_unreachable();
}
template <class E, detail::callable F>
void expect_throws(F&& body, std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (const E&) {
    return;
  } catch (...) {
    return detail::fail_throws(false, detail::type_signature<E>(), true, location);
  }
  detail::fail_throws(false, detail::type_signature<E>(), false, location);
}

// Fails when body throws; returns what body returns.
template <detail::callable F>
decltype(auto) check_nothrow(F&& body,
                             std::source_location location = std::source_location::current()) {
  try {
    return body();
  } catch (...) {
    detail::fail_nothrow(true, location);
  }
  __builtin_unreachable();
}
template <detail::callable F>
void expect_nothrow(F&& body, std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (...) {
    detail::fail_nothrow(false, location);
  }
}

// The value of a result that had to succeed (a std::expected or a type of
// its shape); an error fails the test and shows the error.
template <class Result>
requires detail::expected_shape<std::remove_cvref_t<Result>>
typename std::remove_cvref_t<Result>::value_type must_succeed(
    Result&& result, std::source_location location = std::source_location::current()) {
  if (!result.has_value()) {
    detail::fail_error(detail::shown(result.error()), location);
    __builtin_unreachable();
  }
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<Result>::value_type>)
    return *static_cast<Result&&>(result);
}

}  // namespace vorn_test

#define VORN_TEST_DETAIL_JOIN2(a, b) a##b
#define VORN_TEST_DETAIL_JOIN(a, b) VORN_TEST_DETAIL_JOIN2(a, b)

// check(condition) and expect(condition) that show the condition as written.
#define VORN_CHECK(...) ::vorn_test::check(static_cast<bool>(__VA_ARGS__), #__VA_ARGS__)
#define VORN_EXPECT(...) ::vorn_test::expect(static_cast<bool>(__VA_ARGS__), #__VA_ARGS__)

// Comparisons that show both expressions as written, then their values.
#define VORN_TEST_DETAIL_COMPARE(fatal, relation, left, right)                  \
  ::vorn_test::detail::compare<fatal, ::vorn_test::detail::Relation::relation>( \
      left, right, #left, #right, ::std::source_location::current())
#define VORN_CHECK_EQ(left, right) VORN_TEST_DETAIL_COMPARE(true, eq, left, right)
#define VORN_CHECK_NE(left, right) VORN_TEST_DETAIL_COMPARE(true, ne, left, right)
#define VORN_CHECK_LT(left, right) VORN_TEST_DETAIL_COMPARE(true, lt, left, right)
#define VORN_CHECK_LE(left, right) VORN_TEST_DETAIL_COMPARE(true, le, left, right)
#define VORN_CHECK_GT(left, right) VORN_TEST_DETAIL_COMPARE(true, gt, left, right)
#define VORN_CHECK_GE(left, right) VORN_TEST_DETAIL_COMPARE(true, ge, left, right)
#define VORN_EXPECT_EQ(left, right) VORN_TEST_DETAIL_COMPARE(false, eq, left, right)
#define VORN_EXPECT_NE(left, right) VORN_TEST_DETAIL_COMPARE(false, ne, left, right)
#define VORN_EXPECT_LT(left, right) VORN_TEST_DETAIL_COMPARE(false, lt, left, right)
#define VORN_EXPECT_LE(left, right) VORN_TEST_DETAIL_COMPARE(false, le, left, right)
#define VORN_EXPECT_GT(left, right) VORN_TEST_DETAIL_COMPARE(false, gt, left, right)
#define VORN_EXPECT_GE(left, right) VORN_TEST_DETAIL_COMPARE(false, ge, left, right)

// check_that and expect_that that show the value's expression as written.
#define VORN_CHECK_THAT(value, predicate) \
  ::vorn_test::detail::that<true>(value, predicate, #value, ::std::source_location::current())
#define VORN_EXPECT_THAT(value, predicate) \
  ::vorn_test::detail::that<false>(value, predicate, #value, ::std::source_location::current())

// Shows the message, or the expression and its value as it is now, with
// any failure until the end of the enclosing scope.
#define VORN_TRACE(message) \
  ::vorn_test::ScopedTrace VORN_TEST_DETAIL_JOIN(vorn_test_trace_, __LINE__)(message)
#define VORN_CAPTURE(...)                                                                 \
  ::vorn_test::detail::ScopedCapture VORN_TEST_DETAIL_JOIN(vorn_test_capture_, __LINE__)( \
      #__VA_ARGS__, ::vorn_test::detail::shown(__VA_ARGS__))
