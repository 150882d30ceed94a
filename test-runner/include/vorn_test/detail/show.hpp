// How a failed check shows a value. Types are told by their shape (members
// and traits), so that this header includes no string, container or stream
// header; the text is built out of line (show.cpp), within bounds.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <type_traits>
#include <utility>

#include "vorn_test/detail/text.hpp"
#include "vorn_test/export.hpp"

namespace vorn_test::detail {

// The text of shown values. A container shows its first elements and how
// many more it has, a long string its start and its length, and nesting
// stops at a depth; control characters are escaped everywhere.
class VORN_TEST_EXPORT Printer {
 public:
  Printer();
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void raw(Text text);     // punctuation, as is
  void string(Text text);  // quoted and escaped
  void character(char c);  // quoted and escaped
  void boolean(bool value);
  void integer(long long value);
  void integer(unsigned long long value);
  void floating(float value);
  void floating(double value);
  void floating(long double value);
  void pointer(const void* address);  // "nullptr" or its address
  void bytes(const void* object, std::size_t size);

  // Around a nested value: false past the depth bound, having shown "...".
  [[nodiscard]] bool enter();
  void leave();
  // Before a container's element at index: false once the bound is reached.
  [[nodiscard]] bool element(std::size_t index);
  // After a container stopped at the bound: how many elements are left, if known.
  void more(std::size_t count);
  void more_unknown();

  // operator<<: write to stream(), then end_stream() takes the text in.
  [[nodiscard]] std::ostream& stream();
  void end_stream();

  [[nodiscard]] Text text() const;

 private:
  struct State;
  State* state_;
};

using ShowFunction = void (*)(Printer&, const void*);

// A value to show, with the function that shows its type.
struct Shown {
  ShowFunction show;
  const void* value;
};

template <class T>
concept plain_char = std::is_same_v<T, char>;

template <class T>
concept char_pointer =
    std::is_pointer_v<T> && plain_char<std::remove_cv_t<std::remove_pointer_t<T>>>;

template <class T>
concept char_array = std::is_array_v<T> && plain_char<std::remove_cv_t<std::remove_extent_t<T>>>;

template <class T>
concept streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <class T>
concept expected_shape = requires(const T& value) {
  typename T::value_type;
  typename T::error_type;
  static_cast<bool>(value.has_value());
  value.error();
};

template <class T>
concept optional_shape = !expected_shape<T> && requires(const T& value) {
  typename T::value_type;
  static_cast<bool>(value.has_value());
  *value;
};

template <class T>
concept member_range = requires(const T& value) {
  value.begin() != value.end();
};

template <class T>
concept free_range = !member_range<T> && requires(const T& value) {
  begin(value) != end(value);
};

template <class T>
concept range_shape = member_range<T> || free_range<T>;

template <class T>
concept sized = requires(const T& value) {
  static_cast<std::size_t>(value.size());
};

template <class T>
concept tuple_shape = !range_shape<T> && requires {
  std::tuple_size<T>::value;
};

template <class T>
void show(Printer& out, const T& value);

template <class T>
void show_erased(Printer& out, const void* value) {
  detail::show(out, *static_cast<const T*>(value));
}

template <class T>
Shown shown(const T& value) {
  return {&show_erased<T>, &value};
}

template <class Tuple, std::size_t... index>
void show_tuple(Printer& out, const Tuple& value, std::index_sequence<index...>) {
  using std::get;
  out.raw("(");
  ((out.raw(index == 0 ? "" : ", "), detail::show(out, get<index>(value))), ...);
  out.raw(")");
}

template <class Range>
void show_range(Printer& out, const Range& range) {
  out.raw("[");
  std::size_t index = 0;
  for (const auto& item : range) {
    if (!out.element(index)) {
      if constexpr (sized<Range>) {
        out.more(static_cast<std::size_t>(range.size()) - index);
      } else {
        out.more_unknown();
      }
      break;
    }
    ++index;
    detail::show(out, item);
  }
  out.raw("]");
}

template <class T>
void show_nested(Printer& out, const T& value) {
  if constexpr (expected_shape<T>) {
    if (!value.has_value()) {
      out.raw("unexpected(");
      detail::show(out, value.error());
    } else if constexpr (std::is_void_v<typename T::value_type>) {
      out.raw("expected(");
    } else {
      out.raw("expected(");
      detail::show(out, *value);
    }
    out.raw(")");
  } else if constexpr (optional_shape<T>) {
    if (!value.has_value()) return out.raw("nullopt");
    out.raw("optional(");
    detail::show(out, *value);
    out.raw(")");
  } else if constexpr (tuple_shape<T>) {
    show_tuple(out, value, std::make_index_sequence<std::tuple_size<T>::value>{});
  } else if constexpr (streamable<T>) {
    out.stream() << value;
    out.end_stream();
  } else {
    show_range(out, value);
  }
}

template <class T>
concept nested_shape = expected_shape<T> || optional_shape<T> || tuple_shape<T> || streamable<T> ||
    (range_shape<T> && !std::is_array_v<T>);

// The value as a reader of a failure report needs it: strings quoted with
// escapes, characters as characters, floating point in shortest round-trip
// form, enums by their underlying value, pointers as addresses (character
// pointers as text), wrappers and containers by their elements, anything
// else through operator<< or as its bytes.
template <class T>
void show(Printer& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out.boolean(value);
  } else if constexpr (plain_char<T>) {
    out.character(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out.integer(static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<T>) {
    out.integer(static_cast<unsigned long long>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    out.floating(value);
  } else if constexpr (std::is_enum_v<T>) {
    detail::show(out, +static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_null_pointer_v<T>) {
    out.raw("nullptr");
  } else if constexpr (char_pointer<T>) {
    if (value == nullptr) return out.raw("nullptr");
    out.string(Text(value));
  } else if constexpr (char_array<T>) {
    std::size_t length = 0;
    while (length < std::extent_v<T> && value[length] != '\0') ++length;
    out.string(Text(value, length));
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    out.pointer(reinterpret_cast<const void*>(value));
  } else if constexpr (std::is_pointer_v<T>) {
    out.pointer(static_cast<const volatile void*>(value) == nullptr
                    ? nullptr
                    : const_cast<const void*>(static_cast<const volatile void*>(value)));
  } else if constexpr (string_shape<T>) {
    out.string(Text(value.data(), value.size()));
  } else if constexpr (std::is_array_v<T>) {
    if (!out.enter()) return;
    show_range(out, value);
    out.leave();
  } else if constexpr (nested_shape<T>) {
    if (!out.enter()) return;
    show_nested(out, value);
    out.leave();
  } else {
    out.bytes(&value, sizeof value);
  }
}

}  // namespace vorn_test::detail
