// What the registration macros expand to: names and entries built at
// compile time, and their pointers placed in one linker section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vorn_test/detail/registry_section.hpp"
#include "vorn_test/vorn_test.hpp"

// Each object (the executable, a shared library) holding registered tests
// has the section of its own, bounded by __start_ and __stop_ symbols that
// the linker defines in it; hidden, so that an object's references bind to
// its own. Every source of tests defines the object's bounds, a weak
// constant with no initialiser to run, under the name the runner looks up.
extern "C" {
[[gnu::weak,
  gnu::visibility(
      "hidden")]] extern const ::vorn_test::TestEntry* const __start_vorn_test_registry[];
[[gnu::weak, gnu::visibility(
                 "hidden")]] extern const ::vorn_test::TestEntry* const __stop_vorn_test_registry[];
}
extern "C"
    [[gnu::weak, gnu::used,
      gnu::retain]] constinit const ::vorn_test::detail::RegistrySection vorn_test_registry_section{
        __start_vorn_test_registry, __stop_vorn_test_registry};

namespace vorn_test::detail {

// The options a registration macro accepts after the name.
struct Options {
  Ignore ignore;
  ExpectedFailure expected_failure;
};

constexpr void apply_option(Options& options, Ignore ignore) { options.ignore = ignore; }
constexpr void apply_option(Options& options, ExpectedFailure expected) {
  options.expected_failure = expected;
}

template <class... Option>
constexpr Options make_options(Option... option) {
  Options options;
  (apply_option(options, option), ...);
  return options;
}

constexpr bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The innermost named namespace in the signature of a function named
// function (as __PRETTY_FUNCTION__ spells it), or "" at global scope.
constexpr std::string_view innermost_namespace(std::string_view signature,
                                               std::string_view function) {
  std::size_t end = signature.rfind(function);
  while (end >= 2 && signature.substr(end - 2, 2) == "::") {
    end -= 2;
    std::size_t begin = end;
    if (signature[end - 1] == ')') {
      begin = signature.rfind('(', end);  // (anonymous namespace)
    } else if (signature[end - 1] == '}') {
      begin = signature.rfind('{', end);  // {anonymous}
    } else {
      while (begin > 0 && is_identifier_char(signature[begin - 1])) --begin;
      return signature.substr(begin, end - begin);
    }
    end = begin;
  }
  return {};
}

constexpr std::size_t joined_size(std::string_view scope, std::string_view name) {
  return scope.empty() ? name.size() : scope.size() + 2 + name.size();
}

// A name with static storage, built at compile time.
template <std::size_t N>
struct FixedName {
  char text[N + 1] = {};
  [[nodiscard]] constexpr std::string_view view() const { return {text, N}; }
};

template <std::size_t N>
constexpr FixedName<N> join(std::string_view scope, std::string_view name) {
  FixedName<N> out;
  std::size_t at = 0;
  for (char c : scope) out.text[at++] = c;
  if (!scope.empty()) {
    out.text[at++] = ':';
    out.text[at++] = ':';
  }
  for (char c : name) out.text[at++] = c;
  return out;
}

// Where the name stands: the macro's position, moved past what precedes
// the name in the macro's arguments as formatted.
constexpr SourcePosition name_position(const char* file, std::source_location macro,
                                       std::size_t offset, std::size_t length) {
  const auto column = static_cast<std::uint32_t>(macro.column() + offset);
  return {file, macro.line(), column, macro.line(), static_cast<std::uint32_t>(column + length)};
}

template <class Table>
using row_type = std::remove_cvref_t<decltype(std::declval<Table&>()[0])>;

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

// Info: vorn_test_scope(), _name, _position, _options and _run; for cases
// also _rows and _body.
template <class Info>
struct Registration {
  static constexpr std::string_view scope = Info::vorn_test_scope();
  static constexpr auto name =
      join<joined_size(scope, Info::vorn_test_name)>(scope, Info::vorn_test_name);
  static constexpr TestEntry entry{
      name.view(),    Info::vorn_test_options.ignore, Info::vorn_test_options.expected_failure,
      TestKind::unit, Info::vorn_test_position,       Info::vorn_test_run};
};

template <class Info, std::size_t row>
Outcome run_case() {
  Info::vorn_test_body(Info::vorn_test_rows[row]);
  return Outcome::success();
}

template <class Info>
struct CaseRegistration {
  static constexpr std::string_view prefix = Registration<Info>::name.view();

  template <std::size_t row>
  static constexpr auto name = join<joined_size(prefix, Info::vorn_test_rows[row].label)>(
      prefix, Info::vorn_test_rows[row].label);

  template <std::size_t row>
  static constexpr TestEntry entry{
      name<row>.view(), Info::vorn_test_options.ignore, Info::vorn_test_options.expected_failure,
      TestKind::unit,   Info::vorn_test_position,       &run_case<Info, row>};

  template <std::size_t... row>
  static constexpr auto pointers_of(std::index_sequence<row...>) {
    return std::array<const TestEntry*, sizeof...(row)>{&entry<row>...};
  }

  static constexpr auto pointers =
      pointers_of(std::make_index_sequence<std::size(Info::vorn_test_rows)>{});
};

}  // namespace vorn_test::detail

// The pieces every registration shares: the scope finder and the Info type
// named vorn_test_info_<name>.
#define VORN_TEST_DETAIL_INFO(name, offset, entry_function, ...)                                \
  constexpr const char* vorn_test_scope_##name() { return __PRETTY_FUNCTION__; }                \
  struct vorn_test_info_##name {                                                                \
    static constexpr std::string_view vorn_test_scope() {                                       \
      return ::vorn_test::detail::innermost_namespace(vorn_test_scope_##name(),                 \
                                                      "vorn_test_scope_" #name "(");            \
    }                                                                                           \
    static constexpr std::string_view vorn_test_name = #name;                                   \
    static constexpr ::vorn_test::SourcePosition vorn_test_position =                           \
        ::vorn_test::detail::name_position(__FILE__, ::std::source_location::current(), offset, \
                                           sizeof(#name) - 1);                                  \
    static constexpr ::vorn_test::detail::Options vorn_test_options =                           \
        ::vorn_test::detail::make_options(__VA_ARGS__);                                         \
    static constexpr ::vorn_test::EntryFunction vorn_test_run = entry_function;                 \
  }

// Pointer alignment, not the larger one the ABI gives arrays, keeps the
// section a dense array of pointers.
#define VORN_TEST_DETAIL_PLACE(name, value)                                   \
  [[gnu::used, gnu::retain, gnu::section(VORN_TEST_DETAIL_SECTION)]] alignas( \
      const ::vorn_test::TestEntry*) constexpr auto vorn_test_registered_##name = value
