// Typed tests: one record per type of a list, labelled by the type as the
// compiler spells it.
#pragma once

#include <cstddef>

#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/text.hpp"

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
  [[nodiscard]] constexpr detail::Text view() const { return {text, N - 1}; }
};

template <class T, TypeLabel label>
struct named {};

}  // namespace vorn_test

namespace vorn_test::detail {

// T as the compiler spells it: g++ writes "... [with T = int]", clang "... [T = int]".
template <class T>
constexpr Text type_label() {
  const Text signature = type_signature<T>();
  std::size_t begin = 0;
  while (begin + 4 <= signature.length && !(Text(signature.chars + begin, 4) == "T = ")) ++begin;
  begin += 4;
  std::size_t end = signature.length;
  while (end > begin && signature.chars[end - 1] != ']') --end;
  return {signature.chars + begin, end > begin ? end - 1 - begin : 0};
}

// A listed type: the type and its label.
template <class T>
struct ListedType {
  using type = T;
  static constexpr Text label = type_label<T>();
};

template <class T, TypeLabel given>
struct ListedType<named<T, given>> {
  using type = T;
  static constexpr Text label = given.view();
};

template <class Info, class T>
void typed_pass(const void*) {
  Info::template vorn_test_body<T>();
}

template <class Info, class T>
Outcome run_typed() {
  return run_sections(&typed_pass<Info, T>, nullptr);
}

template <class Info>
struct TypedRegistration {
  template <class T>
  static constexpr Record record =
      make_record<Info>(ListedType<T>::label, true, &run_typed<Info, typename ListedType<T>::type>);

  template <class... T>
  static constexpr RecordPointers<sizeof...(T)> pointers_of(types<T...>*) {
    return {{&record<T>...}};
  }

  static constexpr auto pointers =
      pointers_of(static_cast<typename Info::vorn_test_types*>(nullptr));
};

}  // namespace vorn_test::detail
