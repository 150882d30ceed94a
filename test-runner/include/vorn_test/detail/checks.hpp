// The parts of the checks that their templates need: comparison by value
// and the failure messages (check.cpp).
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "vorn_test/detail/show.hpp"
#include "vorn_test/export.hpp"

namespace vorn_test::detail {

[[noreturn]] VORN_TEST_EXPORT void fail_equality(const std::string& left, const std::string& right,
                                                 std::source_location location);
[[noreturn]] VORN_TEST_EXPORT void fail_comparison(std::string_view relation,
                                                   const std::string& left,
                                                   const std::string& right,
                                                   std::source_location location);
[[noreturn]] VORN_TEST_EXPORT void fail_near(const std::string& left, const std::string& right,
                                             const std::string& tolerance,
                                             std::source_location location);
[[noreturn]] VORN_TEST_EXPORT void fail_throws(const std::type_info& expected,
                                               std::string_view what,
                                               std::source_location location);
[[noreturn]] VORN_TEST_EXPORT void fail_nothrow(std::source_location location);
// The current exception's type and message, for failures that caught one.
[[nodiscard]] VORN_TEST_EXPORT std::string describe_current_exception();

// Integers compare by value whatever their signedness; anything else
// through its own operators.
template <class T>
concept plain_integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;

template <class Relation, class L, class R>
bool holds(const L& left, const R& right) {
  if constexpr (plain_integer<L> && plain_integer<R>) {
    if constexpr (std::is_same_v<Relation, std::equal_to<>>) return std::cmp_equal(left, right);
    if constexpr (std::is_same_v<Relation, std::not_equal_to<>>)
      return std::cmp_not_equal(left, right);
    if constexpr (std::is_same_v<Relation, std::less<>>) return std::cmp_less(left, right);
    if constexpr (std::is_same_v<Relation, std::less_equal<>>)
      return std::cmp_less_equal(left, right);
    if constexpr (std::is_same_v<Relation, std::greater<>>) return std::cmp_greater(left, right);
    if constexpr (std::is_same_v<Relation, std::greater_equal<>>)
      return std::cmp_greater_equal(left, right);
  } else {
    return static_cast<bool>(Relation{}(left, right));
  }
}

template <class Relation, class L, class R>
void check_relation(std::string_view relation, const L& left, const R& right,
                    std::source_location location) {
  if (!holds<Relation>(left, right))
    fail_comparison(relation, detail::show(left), detail::show(right), location);
}

}  // namespace vorn_test::detail
