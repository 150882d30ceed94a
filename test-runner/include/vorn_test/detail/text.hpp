// Text without the string headers: a view of characters, and the shapes of
// the standard string types, told by their members.
#pragma once

#include <cstddef>

namespace vorn_test::detail {

// A string type: data() and size() over char, with traits like the
// standard ones (std::string, std::string_view).
template <class T>
concept string_shape = requires(const T& text) {
  typename T::traits_type;
  static_cast<const char*>(text.data());
  static_cast<std::size_t>(text.size());
};

// Characters that outlive the call they are passed to.
struct Text {
  const char* chars = nullptr;
  std::size_t length = 0;

  constexpr Text() = default;
  constexpr Text(const char* begin, std::size_t size) : chars(begin), length(size) {}
  constexpr Text(const char* text) : chars(text), length(text ? __builtin_strlen(text) : 0) {}
  template <string_shape S>
  constexpr Text(const S& text) : chars(text.data()), length(text.size()) {}

  [[nodiscard]] constexpr bool empty() const { return length == 0; }
  [[nodiscard]] constexpr const char* begin() const { return chars; }
  [[nodiscard]] constexpr const char* end() const { return chars + length; }

  [[nodiscard]] friend constexpr bool operator==(Text left, Text right) {
    if (left.length != right.length) return false;
    for (std::size_t i = 0; i < left.length; ++i) {
      if (left.chars[i] != right.chars[i]) return false;
    }
    return true;
  }
};

// The signature that names T, as "... [with T = int]" (g++) or
// "... [T = int]" (clang).
template <class T>
constexpr const char* type_signature() {
  return __PRETTY_FUNCTION__;
}

}  // namespace vorn_test::detail
