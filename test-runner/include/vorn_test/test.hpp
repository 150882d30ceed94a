// Writing tests: VORN_TEST, VORN_TEST_F and VORN_TEST_CASES register tests
// at compile time (no static initialisers), and the checks of check.hpp.
//
// A test is registered as "ns::name", ns being the innermost named namespace
// around it (none at global scope). Its source position is that of its name,
// which follows the macro's opening parenthesis directly (and, in
// VORN_TEST_F, the fixture and ", "), on the macro's line. Tests must be
// linked into the executable: as its sources, object libraries or whole
// static archives.
#pragma once

#include <string_view>

#include "vorn_test/check.hpp"
#include "vorn_test/detail/registration.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test {

// Options after a test's name.

// The test is reported as ignored unless ignored tests are asked for.
constexpr Ignore ignore(std::string_view reason = {}) { return {true, reason}; }

// The test passes only when it fails; with a message, only when the failure
// message contains it.
constexpr ExpectedFailure expect_failure(std::string_view message = {}) {
  return {message.empty() ? ExpectedFailure::Mode::any : ExpectedFailure::Mode::with_message,
          message};
}

// A death test: passes only when it ends its process by exit(status) (or
// _exit), and fails when it returns or ends it another way.
constexpr ProcessEnd expect_exit(int status) { return {ProcessEnd::Mode::exit, status}; }

// A death test: passes only when a signal ends its process, as abort() ends
// it with SIGABRT.
constexpr ProcessEnd expect_signal(int signal_number) {
  return {ProcessEnd::Mode::signal, signal_number};
}

}  // namespace vorn_test

// VORN_TEST(name, options...) { body }
#define VORN_TEST(name, ...)                                                                       \
  void name();                                                                                     \
  VORN_TEST_DETAIL_INFO(name, sizeof("VORN_TEST(") - 1, &::vorn_test::detail::run_function<&name>, \
                        __VA_ARGS__);                                                              \
  VORN_TEST_DETAIL_PLACE(name, &::vorn_test::detail::Registration<vorn_test_info_##name>::entry);  \
  void name()

// VORN_TEST_F(Fixture, name, options...) { body }: the body is a member of a
// class derived from Fixture, made afresh for the test.
#define VORN_TEST_F(fixture, name, ...)                                                            \
  struct vorn_test_fixture_##name : fixture {                                                      \
    void vorn_test_body();                                                                         \
  };                                                                                               \
  VORN_TEST_DETAIL_INFO(name, sizeof("VORN_TEST_F(" #fixture ", ") - 1,                            \
                        &::vorn_test::detail::run_fixture<vorn_test_fixture_##name>, __VA_ARGS__); \
  VORN_TEST_DETAIL_PLACE(name, &::vorn_test::detail::Registration<vorn_test_info_##name>::entry);  \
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
