// Typed tests: one entry per type of a list, named by the type as the
// compiler spells it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "vorn_test/detail/registration.hpp"

namespace vorn_test {

// The list of types of a typed test: using widths = vorn_test::types<int, long>;
template <class... T>
struct types {};

// A label for a type's test in place of the compiler's spelling:
// vorn_test::types<vorn_test::named<std::string, "string">>.
template <std::size_t N>
struct TypeLabel {
  char text[N] = {};
  consteval TypeLabel(const char (&label)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = label[i];
  }
  [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
};

template <class T, TypeLabel label>
struct named {};

}  // namespace vorn_test

namespace vorn_test::detail {

template <class T>
constexpr const char* type_signature() {
  return __PRETTY_FUNCTION__;
}

// T as the compiler spells it: g++ writes "... [with T = int]", clang "... [T = int]".
template <class T>
constexpr std::string_view type_label() {
  const std::string_view signature = type_signature<T>();
  const std::size_t begin = signature.find("T = ") + 4;
  return signature.substr(begin, signature.rfind(']') - begin);
}

// A listed type: the type and its label.
template <class T>
struct ListedType {
  using type = T;
  static constexpr std::string_view label = type_label<T>();
};

template <class T, TypeLabel given>
struct ListedType<named<T, given>> {
  using type = T;
  static constexpr std::string_view label = given.view();
};

template <class Info, class T>
void typed_pass(const void*) {
  Info::template vorn_test_body<T>();
}

template <class Info, class T>
Outcome run_typed() {
  run_sections(&typed_pass<Info, T>, nullptr);
  return Outcome::success();
}

template <class Info>
struct TypedRegistration {
  static constexpr std::string_view prefix = Registration<Info>::name.view();

  template <class T>
  static constexpr auto name =
      join<joined_size(prefix, ListedType<T>::label)>(prefix, ListedType<T>::label);

  template <class T>
  static constexpr TestEntry entry =
      make_entry<Info>(name<T>.view(), &run_typed<Info, typename ListedType<T>::type>);

  template <class... T>
  static constexpr auto pointers_of(types<T...>*) {
    return std::array<const TestEntry*, sizeof...(T)>{&entry<T>...};
  }

  static constexpr auto pointers =
      pointers_of(static_cast<typename Info::vorn_test_types*>(nullptr));
};

}  // namespace vorn_test::detail
