// Writing tests: VORN_TEST, VORN_TEST_F, VORN_TEST_CASES, VORN_TEST_TYPED
// and VORN_TEST_GENERATED register tests at compile time (no static
// initialisers); VORN_SECTION splits a body into paths; VORN_TEST_SETUP and
// VORN_TEST_TEARDOWN run around the whole run; and the checks.
//
// A test is registered as "ns::name", ns being the innermost named namespace
// around it (none at global scope); a fixture's test as "ns::Fixture::name".
// Tests of different namespaces that would share a name are qualified by
// their outer namespaces until the names differ ("a::parses" beside
// "b::a::parses"). VORN_TEST_NAMED registers free text as it is.
// Its source position is that of its name, which follows the macro's opening
// parenthesis directly (and, in VORN_TEST_F, the fixture and ", "), on the
// macro's line. Tests must be linked into the executable: as its sources,
// object libraries or whole static archives.
//
// This header includes no string, stream or container header; the checks
// recognise such types by their members.
#pragma once

#include "vorn_test/detail/checks.hpp"
#include "vorn_test/detail/generated.hpp"
#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/run_hooks.hpp"
#include "vorn_test/detail/sections.hpp"
#include "vorn_test/detail/typed.hpp"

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
[[gnu::weak, gnu::visibility("hidden")]] extern const ::vorn_test::detail::GeneratorEntry* const
    __start_vorn_test_generators[];
[[gnu::weak, gnu::visibility("hidden")]] extern const ::vorn_test::detail::GeneratorEntry* const
    __stop_vorn_test_generators[];
[[gnu::weak,
  gnu::visibility(
      "hidden")]] extern const ::vorn_test::detail::RunHook* const __start_vorn_test_run_hooks[];
[[gnu::weak,
  gnu::visibility(
      "hidden")]] extern const ::vorn_test::detail::RunHook* const __stop_vorn_test_run_hooks[];
}
extern "C"
    [[gnu::weak, gnu::used,
      gnu::retain]] constinit const ::vorn_test::detail::RegistrySection vorn_test_registry_section{
        __start_vorn_test_registry,  __stop_vorn_test_registry,   __start_vorn_test_generators,
        __stop_vorn_test_generators, __start_vorn_test_run_hooks, __stop_vorn_test_run_hooks};

namespace vorn_test {

// Options after a test's name.

// The test is reported as ignored unless ignored tests are asked for.
constexpr detail::IgnoreOption ignore(detail::Text reason = {}) { return {reason}; }

// The test passes only when it fails; with a message, only when the failure
// message contains it.
constexpr detail::ExpectedFailureOption expect_failure(detail::Text message = {}) {
  return {!message.empty(), message};
}

// A generated test whose generator may yield no rows: then it has no test,
// where otherwise the executable stops with an error.
constexpr detail::AllowNoRowsOption allow_no_rows() { return {}; }

// The test runs while no other test runs. A vorn_test::Group given as an
// option puts the test in that group instead.
constexpr Serial serial() { return {}; }

namespace detail {
// Never defined: reached only at compile time, where calling it makes the
// declaration an error that names the fault.
void exit_status_must_be_0_to_255();
void signal_number_must_be_1_to_64();
}  // namespace detail

// A death test: passes only when it ends its process by exit(status) (or
// _exit), and fails when it returns or ends it another way. The status is
// what the parent sees, 0 to 255 (exit(-1) is status 255).
consteval ProcessEnd expect_exit(int status) {
  if (status < 0 || status > 255) detail::exit_status_must_be_0_to_255();
  return {ProcessEnd::Mode::exit, status};
}

// A death test: passes only when a signal ends its process, as abort() ends
// it with SIGABRT.
consteval ProcessEnd expect_signal(int signal_number) {
  if (signal_number < 1 || signal_number > 64) detail::signal_number_must_be_1_to_64();
  return {ProcessEnd::Mode::signal, signal_number};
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
// class derived from Fixture (an identifier), made afresh for each pass;
// registered as "ns::Fixture::name". Fixture may also have members
// set_up() and tear_down(), run around the body (tear_down also after a
// failure of set_up or the body, and either may fail the test), and static
// set_up_suite() and tear_down_suite(), run once in the process before the
// fixture's first test and at the end of the process.
#define VORN_TEST_F(fixture, name, ...)                                                          \
  namespace vorn_test_fixture_##fixture {                                                        \
    struct name : fixture {                                                                      \
      using vorn_test_fixture = fixture;                                                         \
      void vorn_test_body();                                                                     \
    };                                                                                           \
    VORN_TEST_DETAIL_INFO_AS(name, "vorn_test_fixture_" #fixture "::vorn_test_scope_" #name "(", \
                             #fixture "::" #name, sizeof("VORN_TEST_F(" #fixture ", ") - 1,      \
                             &::vorn_test::detail::run_fixture<name>, __VA_ARGS__);              \
    VORN_TEST_DETAIL_PLACE(name,                                                                 \
                           ::vorn_test::detail::Registration<vorn_test_info_##name>::pointer);   \
  }                                                                                              \
  void vorn_test_fixture_##fixture::name::vorn_test_body()

// VORN_TEST_NAMED("free text", options...) { body }: registered under the
// text as it is, without a scope; any number of sources may use it, and
// only tests of one text are registered twice.
#define VORN_TEST_NAMED(text, ...)                                        \
  VORN_TEST_DETAIL_NAMED(VORN_TEST_DETAIL_UNIQUE(vorn_test_named_), text, \
                         sizeof("VORN_TEST_NAMED(") - 1, sizeof(#text) - 1, __VA_ARGS__)

// VORN_TEST_NAMED_F(Fixture, "free text", options...) { body }: as
// VORN_TEST_F, registered under the text.
#define VORN_TEST_NAMED_F(fixture, text, ...)                                                 \
  VORN_TEST_DETAIL_NAMED_F(fixture, VORN_TEST_DETAIL_UNIQUE(vorn_test_named_), text,          \
                           sizeof("VORN_TEST_NAMED_F(" #fixture ", ") - 1, sizeof(#text) - 1, \
                           __VA_ARGS__)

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

// VORN_TEST_TYPED(name, types, options...) { body using TestType }: one test
// per type of types, a vorn_test::types<...> (name it with `using` first),
// registered as "ns::name::TYPE" with the type as the compiler spells it, or
// as a vorn_test::named<T, "label"> in the list labels it.
#define VORN_TEST_TYPED(name, type_list, ...)                                          \
  template <class TestType>                                                            \
  void name();                                                                         \
  VORN_TEST_DETAIL_INFO(name, sizeof("VORN_TEST_TYPED(") - 1, nullptr, __VA_ARGS__);   \
  struct vorn_test_typed_##name : vorn_test_info_##name {                              \
    using vorn_test_types = type_list;                                                 \
    template <class T>                                                                 \
    static void vorn_test_body() {                                                     \
      name<T>();                                                                       \
    }                                                                                  \
  };                                                                                   \
  VORN_TEST_DETAIL_PLACE(                                                              \
      name, ::vorn_test::detail::TypedRegistration<vorn_test_typed_##name>::pointers); \
  template <class TestType>                                                            \
  void name()

// VORN_TEST_GENERATED(name, generator, row, options...) { body using row }:
// generator() runs once, when the tests are first read, and returns a
// random-access range (a std::vector, say) of rows of any type, each with a
// label member; one test per row, registered as "ns::name::label". A
// generator that throws, yields no rows (unless vorn_test::allow_no_rows()
// is an option), or yields an empty, repeated, non-UTF-8 or control-character
// label, stops the executable with an error before any test runs.
#define VORN_TEST_GENERATED(name, generator, row, ...)                                   \
  VORN_TEST_DETAIL_INFO(name, sizeof("VORN_TEST_GENERATED(") - 1, nullptr, __VA_ARGS__); \
  void name(const ::vorn_test::detail::generated_row<decltype(generator())>& row);       \
  struct vorn_test_generated_##name : vorn_test_info_##name {                            \
    static auto vorn_test_generate() { return generator(); }                             \
    static constexpr auto vorn_test_body = &name;                                        \
  };                                                                                     \
  VORN_TEST_DETAIL_PLACE_IN(                                                             \
      VORN_TEST_DETAIL_GENERATOR_SECTION, name,                                          \
      ::vorn_test::detail::GeneratorRegistration<vorn_test_generated_##name>::pointer);  \
  void name(const ::vorn_test::detail::generated_row<decltype(generator())>& row)

// VORN_SECTION(name) { ... } inside a test body: each leaf path through the
// sections runs as a pass of its own, the code around them every time; a
// failure names its path ("section: outer / inner").
#define VORN_SECTION(name)                                                              \
  if (const ::vorn_test::detail::SectionGuard VORN_TEST_DETAIL_JOIN(vorn_test_section_, \
                                                                    __LINE__){name})

// VORN_TEST_SETUP(name) { body } and VORN_TEST_TEARDOWN(name) { body }: run
// once on the runner's thread, in name order, before the first test and
// after the last. A setup that fails fails the run and no test runs.
#define VORN_TEST_SETUP(name) VORN_TEST_DETAIL_HOOK(name, setup, sizeof("VORN_TEST_SETUP(") - 1)
#define VORN_TEST_TEARDOWN(name) \
  VORN_TEST_DETAIL_HOOK(name, teardown, sizeof("VORN_TEST_TEARDOWN(") - 1)

#define VORN_TEST_DETAIL_HOOK(name, stage, offset)                                              \
  void name();                                                                                  \
  VORN_TEST_DETAIL_INFO(name, offset, nullptr);                                                 \
  VORN_TEST_DETAIL_PLACE_IN(                                                                    \
      VORN_TEST_DETAIL_HOOK_SECTION, name,                                                      \
      (::vorn_test::detail::HookRegistration<                                                   \
          vorn_test_info_##name, ::vorn_test::detail::RunHook::Stage::stage, &name>::pointer)); \
  void name()
