// Writing tests: VORN_TEST, VORN_TEST_F and VORN_TEST_CASES register tests
// at compile time (no static initialisers), and the checks.
//
// A test is registered as "ns::name", ns being the innermost named namespace
// around it (none at global scope). Its source position is that of its name,
// which follows the macro's opening parenthesis directly (and, in
// VORN_TEST_F, the fixture and ", "), on the macro's line. Tests must be
// linked into the executable: as its sources, object libraries or whole
// static archives.
//
// This header includes no string, stream or container header; the checks
// recognise such types by their members.
#pragma once

#include "vorn_test/detail/checks.hpp"
#include "vorn_test/detail/registration.hpp"

// Each object (the executable, a shared library) holding registered tests
// has the section of its own, bounded by __start_ and __stop_ symbols that
// the linker defines in it; hidden, so that an object's references bind to
// its own. Every source of tests defines the object's bounds, a weak
// constant with no initialiser to run, under the name the runner looks up.
extern "C" {
[[gnu::weak,
  gnu::visibility(
      "hidden")]] extern const ::vorn_test::detail::Record* const __start_vorn_test_registry[];
[[gnu::weak,
  gnu::visibility(
      "hidden")]] extern const ::vorn_test::detail::Record* const __stop_vorn_test_registry[];
}
extern "C"
    [[gnu::weak, gnu::used,
      gnu::retain]] constinit const ::vorn_test::detail::RegistrySection vorn_test_registry_section{
        __start_vorn_test_registry, __stop_vorn_test_registry};

namespace vorn_test {

// Options after a test's name.

// The test is reported as ignored unless ignored tests are asked for.
constexpr detail::IgnoreOption ignore(detail::Text reason = {}) { return {reason}; }

// The test passes only when it fails; with a message, only when the failure
// message contains it.
constexpr detail::ExpectedFailureOption expect_failure(detail::Text message = {}) {
  return {!message.empty(), message};
}

}  // namespace vorn_test

// VORN_TEST(name, options...) { body }
#define VORN_TEST(name, ...)                                                                       \
  void name();                                                                                     \
  VORN_TEST_DETAIL_INFO(name, sizeof("VORN_TEST(") - 1, &::vorn_test::detail::run_function<&name>, \
                        __VA_ARGS__);                                                              \
  VORN_TEST_DETAIL_PLACE(name, ::vorn_test::detail::Registration<vorn_test_info_##name>::pointer); \
  void name()

// VORN_TEST_F(Fixture, name, options...) { body }: the body is a member of a
// class derived from Fixture, made afresh for the test.
#define VORN_TEST_F(fixture, name, ...)                                                            \
  struct vorn_test_fixture_##name : fixture {                                                      \
    void vorn_test_body();                                                                         \
  };                                                                                               \
  VORN_TEST_DETAIL_INFO(name, sizeof("VORN_TEST_F(" #fixture ", ") - 1,                            \
                        &::vorn_test::detail::run_fixture<vorn_test_fixture_##name>, __VA_ARGS__); \
  VORN_TEST_DETAIL_PLACE(name, ::vorn_test::detail::Registration<vorn_test_info_##name>::pointer); \
  void vorn_test_fixture_##name::vorn_test_body()

// VORN_TEST_CASES(name, table, row, options...) { body using row }: one test
// per row of the constexpr array table, registered as "ns::name::label" with
// the row's label member.
#define VORN_TEST_CASES(name, table, row, ...)                                                     \
  void name(const ::vorn_test::detail::row_type<decltype(table)>& row);                            \
  VORN_TEST_DETAIL_INFO(name, sizeof("VORN_TEST_CASES(") - 1, nullptr, __VA_ARGS__);               \
  struct vorn_test_cases_##name : vorn_test_info_##name {                                          \
    static constexpr auto& vorn_test_rows = table;                                                 \
    static constexpr auto vorn_test_body = &name;                                                  \
  };                                                                                               \
  VORN_TEST_DETAIL_PLACE(name,                                                                     \
                         ::vorn_test::detail::CaseRegistration<vorn_test_cases_##name>::pointers); \
  void name(const ::vorn_test::detail::row_type<decltype(table)>& row)
