// What the registration macros expand to: a record per test, built at
// compile time, and its pointer placed in the linker section of its object. The runner
// names the records and makes them test entries (registry.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>

#include "vorn_test/detail/registry_section.hpp"
#include "vorn_test/detail/text.hpp"
#include "vorn_test/outcome.hpp"

namespace vorn_test::detail {

// The options a registration macro accepts after the name.
struct IgnoreOption {
  Text reason;  // empty: no reason
};
struct ExpectedFailureOption {
  bool with_message = false;
  Text message;  // with_message: the failure must contain it
};

struct Options {
  bool ignored = false;
  Text ignore_reason;
  std::uint8_t expected_failure = 0;  // 0: none, 1: any failure, 2: with expected_message
  Text expected_message;
};

constexpr void apply_option(Options& options, IgnoreOption ignore) {
  options.ignored = true;
  options.ignore_reason = ignore.reason;
}
constexpr void apply_option(Options& options, ExpectedFailureOption expected) {
  options.expected_failure = expected.with_message ? 2 : 1;
  options.expected_message = expected.message;
}

template <class... Option>
constexpr Options make_options(Option... option) {
  Options options;
  (apply_option(options, option), ...);
  return options;
}

// One registered test, or one row of a table of cases.
struct Record {
  Text signature;  // of the function vorn_test_scope_<name>, whose scope is the test's
  Text name;
  Text label;  // the row's, for cases
  bool is_case;
  Options options;
  Text file;
  std::uint32_t line;
  std::uint32_t column;  // of the name; it ends column + name.length
  EntryFunction run;
};

constexpr bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr std::size_t find_last(Text text, Text part) {
  for (std::size_t at = text.length >= part.length ? text.length - part.length + 1 : 0; at-- > 0;) {
    if (Text(text.chars + at, part.length) == part) return at;
  }
  return text.length;
}

// The innermost named namespace in the signature of a function named
// function (as __PRETTY_FUNCTION__ spells it), or "" at global scope.
constexpr Text innermost_namespace(Text signature, Text function) {
  std::size_t end = find_last(signature, function);
  while (end >= 2 && end <= signature.length && signature.chars[end - 1] == ':' &&
         signature.chars[end - 2] == ':') {
    end -= 2;
    std::size_t begin = end;
    const char last = end > 0 ? signature.chars[end - 1] : '\0';
    if (last == ')' || last == '}') {  // (anonymous namespace) or {anonymous}
      const char open = last == ')' ? '(' : '{';
      while (begin > 0 && signature.chars[begin - 1] != open) --begin;
      if (begin == 0) return {};
      --begin;
    } else {
      while (begin > 0 && is_identifier_char(signature.chars[begin - 1])) --begin;
      return {signature.chars + begin, end - begin};
    }
    end = begin;
  }
  return {};
}

template <class T>
T&& declared_value();

template <class T>
struct unqualified {
  using type = T;
};
template <class T>
struct unqualified<const T> : unqualified<T> {};
template <class T>
struct unqualified<T&> : unqualified<T> {};
template <class T>
struct unqualified<T&&> : unqualified<T> {};

template <class Table>
using row_type = typename unqualified<decltype(declared_value<Table&>()[0])>::type;

template <class T, std::size_t N>
constexpr std::size_t row_count(const T (&)[N]) {
  return N;
}
template <class Table>
constexpr std::size_t row_count(const Table& table) {
  return table.size();
}

template <void (*body)()>
Outcome run_function() {
  body();
  return Outcome::success();
}

// The fixture's constructor sets up, its destructor tears down.
template <class Test>
Outcome run_fixture() {
  Test test;
  test.vorn_test_body();
  return Outcome::success();
}

// Info: vorn_test_signature, _name, _file, _line, _column, _options and
// _run; for cases also _rows and _body.
template <class Info>
struct Registration {
  static constexpr Record record{Info::vorn_test_signature,
                                 Info::vorn_test_name,
                                 {},
                                 false,
                                 Info::vorn_test_options,
                                 Info::vorn_test_file,
                                 Info::vorn_test_line,
                                 Info::vorn_test_column,
                                 Info::vorn_test_run};
  static constexpr const Record* pointer = &record;
};

template <class Info, std::size_t row>
Outcome run_case() {
  Info::vorn_test_body(Info::vorn_test_rows[row]);
  return Outcome::success();
}

template <class T, T... index>
struct Indices {};

#if defined(__clang__)
template <std::size_t count>
using make_indices = __make_integer_seq<Indices, std::size_t, count>;
#else
template <std::size_t count>
using make_indices = Indices<std::size_t, __integer_pack(count)...>;
#endif

template <std::size_t count>
struct RecordPointers {
  const Record* items[count];
};

template <class Info>
struct CaseRegistration {
  template <std::size_t row>
  static constexpr Record record{Info::vorn_test_signature,
                                 Info::vorn_test_name,
                                 Text(Info::vorn_test_rows[row].label),
                                 true,
                                 Info::vorn_test_options,
                                 Info::vorn_test_file,
                                 Info::vorn_test_line,
                                 Info::vorn_test_column,
                                 &run_case<Info, row>};

  template <std::size_t... row>
  static constexpr RecordPointers<sizeof...(row)> pointers_of(Indices<std::size_t, row...>) {
    return {{&record<row>...}};
  }

  static constexpr auto pointers = pointers_of(make_indices<row_count(Info::vorn_test_rows)>{});
};

}  // namespace vorn_test::detail

// The pieces every registration shares: the scope finder and the Info type
// named vorn_test_info_<name>.
#define VORN_TEST_DETAIL_INFO(name, offset, entry_function, ...)                                \
  constexpr const char* vorn_test_scope_##name() { return __PRETTY_FUNCTION__; }                \
  struct vorn_test_info_##name {                                                                \
    static constexpr ::vorn_test::detail::Text vorn_test_signature = vorn_test_scope_##name();  \
    static constexpr ::vorn_test::detail::Text vorn_test_name = #name;                          \
    static constexpr ::vorn_test::detail::Text vorn_test_file = __FILE__;                       \
    static constexpr ::std::uint32_t vorn_test_line = ::std::source_location::current().line(); \
    static constexpr ::std::uint32_t vorn_test_column =                                         \
        ::std::source_location::current().column() + (offset);                                  \
    static constexpr ::vorn_test::detail::Options vorn_test_options =                           \
        ::vorn_test::detail::make_options(__VA_ARGS__);                                         \
    static constexpr ::vorn_test::EntryFunction vorn_test_run = entry_function;                 \
  }

// Pointer alignment, not the larger one the ABI gives arrays, keeps the
// section a dense array of pointers.
#define VORN_TEST_DETAIL_PLACE(name, value)                                   \
  [[gnu::used, gnu::retain, gnu::section(VORN_TEST_DETAIL_SECTION)]] alignas( \
      const ::vorn_test::detail::Record*) constexpr auto vorn_test_registered_##name = value
