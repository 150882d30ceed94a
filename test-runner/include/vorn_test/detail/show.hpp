// How a failed check shows a value.
#pragma once

#include <concepts>
#include <cstddef>
#include <expected>
#include <optional>
#include <ostream>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vorn_test/export.hpp"

namespace vorn_test::detail {

// Defined in check.cpp.
[[nodiscard]] VORN_TEST_EXPORT std::string quoted(std::string_view text);
[[nodiscard]] VORN_TEST_EXPORT std::string quoted_char(char c);
[[nodiscard]] VORN_TEST_EXPORT std::string shortest(double value);
[[nodiscard]] VORN_TEST_EXPORT std::string shortest(float value);
[[nodiscard]] VORN_TEST_EXPORT std::string shortest(long double value);
[[nodiscard]] VORN_TEST_EXPORT std::string hex_dump(const void* object, std::size_t size);

template <class T>
concept string_like =
    std::is_convertible_v<const T&, std::string_view> && !std::is_null_pointer_v<T>;

template <class T>
concept streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <class T>
concept tuple_like = requires {
  std::tuple_size<T>::value;
}
&&!std::ranges::range<T>;

template <class T>
concept element_range = std::ranges::input_range<const T> &&
    !std::is_same_v<std::remove_cvref_t<std::ranges::range_value_t<const T>>, T>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <class T>
std::string show(const T& value);

template <class Tuple>
std::string show_tuple(const Tuple& value) {
  std::string out = "(";
  std::apply(
      [&out](const auto&... items) {
        std::size_t index = 0;
        ((out += (index++ == 0 ? "" : ", ") + detail::show(items)), ...);
      },
      value);
  return out + ")";
}

template <class Range>
std::string show_range(const Range& range) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : range) {
    out += (first ? "" : ", ") + detail::show(item);
    first = false;
  }
  return out + "]";
}

template <class T>
std::string show_expected(const T& value) {
  if (!value) return "unexpected(" + detail::show(value.error()) + ")";
  if constexpr (std::is_void_v<typename T::value_type>) {
    return "expected()";
  } else {
    return "expected(" + detail::show(*value) + ")";
  }
}

// The value as a reader of a failure report needs it: strings quoted with
// escapes, characters as characters, floating point in shortest round-trip
// form, enums by their underlying value, wrappers and containers by their
// elements, anything else through operator<< or as its bytes.
template <class T>
std::string show(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    return detail::quoted_char(value);
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return detail::shortest(value);
  } else if constexpr (std::is_enum_v<T>) {
    return detail::show(+std::to_underlying(value));
  } else if constexpr (std::is_pointer_v<T> && string_like<T>) {
    return value == nullptr ? "nullptr" : detail::quoted(value);
  } else if constexpr (string_like<T>) {
    return detail::quoted(value);
  } else if constexpr (std::is_null_pointer_v<T>) {
    return "nullptr";
  } else if constexpr (is_optional<T>::value) {
    return value ? "optional(" + detail::show(*value) + ")" : "nullopt";
  } else if constexpr (is_expected<T>::value) {
    return show_expected(value);
  } else if constexpr (tuple_like<T>) {
    return show_tuple(value);
  } else if constexpr (streamable<T>) {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
  } else if constexpr (element_range<T>) {
    return show_range(value);
  } else {
    return detail::hex_dump(&value, sizeof value);
  }
}

}  // namespace vorn_test::detail
