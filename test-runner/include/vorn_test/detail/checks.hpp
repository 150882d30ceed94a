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

// A message streamed as text: TraceText{} << "rows = " << rows. Text and
// characters go in as they are, other values as a failure shows them.
class TraceText {
 public:
  template <class T>
  TraceText& operator<<(const T& value) {
    if constexpr (std::is_convertible_v<const T&, Text>) {
      printer_.raw(Text(value));
    } else if constexpr (plain_char<T>) {
      printer_.raw(Text(&value, 1));
    } else {
      detail::show(printer_, value);
    }
    return *this;
  }
  [[nodiscard]] Text text() const { return printer_.text(); }

 private:
  Printer printer_;
};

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
// In a handler, or with thrown false after nothing was thrown: rethrows a
// failed check or a skip; fails when nothing was thrown.
VORN_TEST_EXPORT void judge_thrown(bool fatal, bool thrown, std::source_location location);
// Likewise; fails unless the caught exception's message is message.
VORN_TEST_EXPORT void judge_thrown_message(bool fatal, Text message, bool thrown,
                                           std::source_location location);
// In a handler: keeps the caught exception alive until the test's body ends.
VORN_TEST_EXPORT void hold_current_exception();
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

// Integers compare by value whatever their signedness, and so do the wide
// and Unicode character types, as their code values; a pointer against an
// integer compares its address (0 is the null pointer); character pointers
// and arrays as text (a null pointer before any text); anything else
// through its own operators.
template <class T>
concept wide_char = std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
                    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class T>
concept plain_integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !plain_char<T>;

template <class T>
concept object_pointer = std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>;

// The value a plain integer compares by: wide characters as code values, a
// pointer as its address.
template <class T>
constexpr auto integer_value(const T& value) {
  if constexpr (wide_char<T>) {
    if constexpr (std::is_signed_v<T>) {
      return static_cast<long long>(value);
    } else {
      return static_cast<unsigned long long>(value);
    }
  } else if constexpr (object_pointer<T>) {
    return reinterpret_cast<__UINTPTR_TYPE__>(static_cast<const volatile void*>(value));
  } else {
    return value;
  }
}

template <class L, class R>
concept pointer_and_integer = (object_pointer<L> && plain_integer<R> && !wide_char<R>) ||
                              (plain_integer<L> && !wide_char<L> && object_pointer<R>);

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

// by_text false: character pointers compare as pointers, as the built-in
// operator does (a condition taken apart keeps its meaning as written).
template <Relation relation, class L, class R, bool by_text = true>
constexpr bool holds(const L& left, const R& right) {
  if constexpr ((plain_integer<L> && plain_integer<R>) || pointer_and_integer<L, R>) {
    const auto l = integer_value(left);
    const auto r = integer_value(right);
    if constexpr (relation == Relation::eq) return std::cmp_equal(l, r);
    if constexpr (relation == Relation::ne) return std::cmp_not_equal(l, r);
    if constexpr (relation == Relation::lt) return std::cmp_less(l, r);
    if constexpr (relation == Relation::le) return std::cmp_less_equal(l, r);
    if constexpr (relation == Relation::gt) return std::cmp_greater(l, r);
    if constexpr (relation == Relation::ge) return std::cmp_greater_equal(l, r);
  } else if constexpr (c_text<L> && c_text<R> && by_text) {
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

// A condition taken apart: Decomposer{} <= a == b holds a and, once
// compared, both values; && and || between parts go through bool as
// written, and so keep their short circuit.
struct Compared {
  bool holds;
  Shown left;
  Shown right;
  explicit operator bool() const { return holds; }
};

template <class L>
struct Operand {
  const L& value;

  explicit operator bool() const { return static_cast<bool>(value); }

#define VORN_TEST_DETAIL_OPERAND_RELATION(op, relation)                                        \
  template <class R>                                                                           \
  Compared operator op(const R& right) const {                                                 \
    return {holds<Relation::relation, L, R, false>(value, right), shown(value), shown(right)}; \
  }
  VORN_TEST_DETAIL_OPERAND_RELATION(==, eq)
  VORN_TEST_DETAIL_OPERAND_RELATION(!=, ne)
  VORN_TEST_DETAIL_OPERAND_RELATION(<, lt)
  VORN_TEST_DETAIL_OPERAND_RELATION(<=, le)
  VORN_TEST_DETAIL_OPERAND_RELATION(>, gt)
  VORN_TEST_DETAIL_OPERAND_RELATION(>=, ge)
#undef VORN_TEST_DETAIL_OPERAND_RELATION

  // Bitwise operators bind looser than <=: the value as written, not taken apart.
  template <class R>
  auto operator&(const R& right) const -> decltype(value & right) {
    return value & right;
  }
  template <class R>
  auto operator|(const R& right) const -> decltype(value | right) {
    return value | right;
  }
  template <class R>
  auto operator^(const R& right) const -> decltype(value ^ right) {
    return value ^ right;
  }
};

struct Decomposer {
  template <class L>
  friend Operand<L> operator<=(Decomposer, const L& left) {
    return {left};
  }
};

VORN_TEST_EXPORT void fail_compared(bool fatal, Text expression, Shown left, Shown right,
                                    std::source_location location);

inline void assess(bool fatal, const Compared& result, Text expression,
                   std::source_location location) {
  if (!result.holds) fail_compared(fatal, expression, result.left, result.right, location);
}
template <class T>
void assess(bool fatal, const T& result, Text expression, std::source_location location) {
  if (!static_cast<bool>(result)) fail_condition(fatal, expression, location);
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

// Fails unless body throws an E (or a type derived from it); returns the
// caught exception itself, not a copy, alive until the test's body ends. A
// failed check inside body stops the test as it is.
template <class E, detail::callable F>
const E& check_throws(F&& body, std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (const E& caught) {
    detail::hold_current_exception();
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

// Fails unless body throws, whatever it throws.
template <detail::callable F>
void check_throws_any(F&& body, std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (...) {
    return detail::judge_thrown(true, true, location);
  }
  detail::judge_thrown(true, false, location);
}
template <detail::callable F>
void expect_throws_any(F&& body, std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (...) {
    return detail::judge_thrown(false, true, location);
  }
  detail::judge_thrown(false, false, location);
}

// Fails unless body throws an exception whose message (what() of a
// std::exception, or the text of a thrown string) is message.
template <detail::callable F>
void check_throws_with(F&& body, detail::Text message,
                       std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (...) {
    return detail::judge_thrown_message(true, message, true, location);
  }
  detail::judge_thrown_message(true, message, false, location);
}
template <detail::callable F>
void expect_throws_with(F&& body, detail::Text message,
                        std::source_location location = std::source_location::current()) {
  try {
    body();
  } catch (...) {
    return detail::judge_thrown_message(false, message, true, location);
  }
  detail::judge_thrown_message(false, message, false, location);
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

// check(condition) and expect(condition) that show the condition as
// written; a comparison at its top (a == b, a < b, ...) also shows both
// values.
#define VORN_TEST_DETAIL_DECOMPOSED(fatal, ...)                                         \
  do {                                                                                  \
    _Pragma("GCC diagnostic push")                                                      \
        _Pragma("GCC diagnostic ignored \"-Wparentheses\"")::vorn_test::detail::assess( \
            fatal, ::vorn_test::detail::Decomposer{} <= __VA_ARGS__, #__VA_ARGS__,      \
            ::std::source_location::current());                                         \
    _Pragma("GCC diagnostic pop")                                                       \
  } while (false)
#define VORN_CHECK(...) VORN_TEST_DETAIL_DECOMPOSED(true, __VA_ARGS__)
#define VORN_EXPECT(...) VORN_TEST_DETAIL_DECOMPOSED(false, __VA_ARGS__)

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

// Shows the message, which may be streamed ("rows = " << rows), or the
// expression and its value as it is now, with any failure until the end of
// the enclosing scope.
#define VORN_TRACE(...)                           \
  ::vorn_test::ScopedTrace VORN_TEST_DETAIL_JOIN( \
      vorn_test_trace_, __LINE__)((::vorn_test::detail::TraceText{} << __VA_ARGS__).text())
#define VORN_CAPTURE(...)                                                                 \
  ::vorn_test::detail::ScopedCapture VORN_TEST_DETAIL_JOIN(vorn_test_capture_, __LINE__)( \
      #__VA_ARGS__, ::vorn_test::detail::shown(__VA_ARGS__))
