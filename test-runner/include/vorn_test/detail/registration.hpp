// What the registration macros expand to: a record per test, built at
// compile time, and its pointer placed in the linker section of its object.
// The runner names the records and makes them test entries (registry.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <type_traits>

#include "vorn_test/detail/registry_section.hpp"
#include "vorn_test/detail/sections.hpp"
#include "vorn_test/detail/text.hpp"
#include "vorn_test/export.hpp"
#include "vorn_test/outcome.hpp"

namespace vorn_test {

// The option of a test that runs while no other test runs.
struct Serial {};

namespace detail {
void group_needs_a_name_and_a_limit_of_at_least_1();  // never defined: a compile-time refusal
}  // namespace detail

// A named group of tests of which at most limit run at once, passed as a
// test option: constexpr vorn_test::Group database{"database", 1};
class Group {
 public:
  consteval Group(detail::Text name, std::size_t limit) : name_(name), limit_(limit) {
    if (name.empty() || limit == 0) detail::group_needs_a_name_and_a_limit_of_at_least_1();
  }
  [[nodiscard]] constexpr detail::Text name() const { return name_; }
  [[nodiscard]] constexpr std::size_t limit() const { return limit_; }

 private:
  detail::Text name_;
  std::size_t limit_;
};

}  // namespace vorn_test

namespace vorn_test::detail {

// The options a registration macro accepts after the name.
struct IgnoreOption {
  Text reason;  // empty: no reason
};
struct AllowNoRowsOption {};
struct ExpectedFailureOption {
  bool with_message = false;
  Text message;  // with_message: the failure must contain it
};

struct Options {
  bool ignored = false;
  Text ignore_reason;
  std::uint8_t expected_failure = 0;  // 0: none, 1: any failure, 2: with expected_message
  Text expected_message;
  bool serial = false;
  Text group;  // empty: none
  std::size_t group_limit = 0;
  ProcessEnd process_end;
  bool allow_no_rows = false;  // a generator may yield none
};

constexpr void apply_option(Options& options, IgnoreOption ignore) {
  options.ignored = true;
  options.ignore_reason = ignore.reason;
}
constexpr void apply_option(Options& options, ExpectedFailureOption expected) {
  options.expected_failure = expected.with_message ? 2 : 1;
  options.expected_message = expected.message;
}
constexpr void apply_option(Options& options, Serial) { options.serial = true; }
constexpr void apply_option(Options& options, Group group) {
  options.group = group.name();
  options.group_limit = group.limit();
}
constexpr void apply_option(Options& options, ProcessEnd end) { options.process_end = end; }
constexpr void apply_option(Options& options, AllowNoRowsOption) { options.allow_no_rows = true; }

template <class Kind, class... Option>
constexpr int option_count = (0 + ... + int{std::is_same_v<Kind, Option>});

template <class... Option>
constexpr Options make_options(Option... option) {
  static_assert(option_count<Group, Option...> <= 1, "a test is in at most one vorn_test::Group");
  static_assert(option_count<IgnoreOption, Option...> <= 1 &&
                    option_count<ExpectedFailureOption, Option...> <= 1 &&
                    option_count<ProcessEnd, Option...> <= 1,
                "a test takes at most one ignore, one expect_failure and one expect_exit or "
                "expect_signal");
  Options options;
  (apply_option(options, option), ...);
  return options;
}

// One registered test, one row of a table of cases or one type of a typed
// test; also the name and position of a generator or a run hook.
struct Record {
  Text signature;       // of the function vorn_test_scope_<name>, whose scope is the test's
  Text scope_function;  // how that function's name ends the signature
  Text name;            // after the scope
  Text label;           // the row's or the type's, for cases
  bool is_case;
  Options options;
  Text file;
  std::uint32_t line;
  std::uint32_t column;      // of the name
  std::uint32_t end_column;  // just past the name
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

// The named namespace depth levels out from the innermost one (depth 0)
// around the function named function in its signature (as
// __PRETTY_FUNCTION__ spells it), skipping anonymous ones; "" past the
// outermost.
constexpr Text named_namespace(Text signature, Text function, std::size_t depth = 0) {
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
      if (begin == end) return {};
      if (depth-- == 0) return {signature.chars + begin, end - begin};
    }
    end = begin;
  }
  return {};
}

// The innermost named namespace around the function, or "" at global scope.
constexpr Text innermost_namespace(Text signature, Text function) {
  return named_namespace(signature, function, 0);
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
void function_pass(const void*) {
  body();
}

template <void (*body)()>
Outcome run_function() {
  return run_sections(&function_pass<body>, nullptr);
}

// Runs set_up, then body unless set_up failed, then tear_down in any case;
// the first failure or skip goes on (fixture_run.cpp).
VORN_TEST_EXPORT void run_around(void (*set_up)(void*), void (*body)(void*),
                                 void (*tear_down)(void*), void* test);
// Runs tear_down at the end of the process.
VORN_TEST_EXPORT void tear_down_at_exit(void (*tear_down)());

template <class Test>
concept fixture_hooks = requires(Test& test) {
  test.set_up();
  test.tear_down();
};

// The fixture class of a test class: the one its macro names.
template <class Test>
struct fixture_of {
  using type = Test;
};
template <class Test>
  requires requires { typename Test::vorn_test_fixture; }
struct fixture_of<Test> {
  using type = typename Test::vorn_test_fixture;
};

template <class Fixture>
concept suite_hooks = requires { Fixture::set_up_suite(); };

// The fixture's static set_up_suite(), once in the process before its
// first test (again after a failed one), and its tear_down_suite(), if
// any, at the end of the process.
template <class Fixture>
void set_up_suite_once() {
  static const bool done = [] {
    Fixture::set_up_suite();
    if constexpr (requires { Fixture::tear_down_suite(); }) {
      tear_down_at_exit(&Fixture::tear_down_suite);
    }
    return true;
  }();
  (void)done;
}

template <class Test>
void call_set_up(void* test) {
  static_cast<Test*>(test)->set_up();
}
template <class Test>
void call_body(void* test) {
  static_cast<Test*>(test)->vorn_test_body();
}
template <class Test>
void call_tear_down(void* test) {
  static_cast<Test*>(test)->tear_down();
}

// The fixture's constructor sets up, its destructor tears down, around
// each pass; so do its set_up() and tear_down() members if it has them.
template <class Test>
void fixture_pass(const void*) {
  if constexpr (suite_hooks<typename fixture_of<Test>::type>) {
    set_up_suite_once<typename fixture_of<Test>::type>();
  }
  Test test;
  if constexpr (fixture_hooks<Test>) {
    run_around(&call_set_up<Test>, &call_body<Test>, &call_tear_down<Test>, &test);
  } else {
    test.vorn_test_body();
  }
}

template <class Test>
Outcome run_fixture() {
  return run_sections(&fixture_pass<Test>, nullptr);
}

// Info's record, with a label for cases.
template <class Info>
constexpr Record make_record(Text label, bool is_case, EntryFunction run) {
  return {Info::vorn_test_signature,
          Info::vorn_test_scope_function,
          Info::vorn_test_name,
          label,
          is_case,
          Info::vorn_test_options,
          Info::vorn_test_file,
          Info::vorn_test_line,
          Info::vorn_test_column,
          Info::vorn_test_end_column,
          run};
}

// Info: vorn_test_signature, _scope_function, _name, _file, _line,
// _column, _end_column, _options and _run; for cases also _rows and _body.
template <class Info>
struct Registration {
  static constexpr Record record = make_record<Info>({}, false, Info::vorn_test_run);
  static constexpr const Record* pointer = &record;
};

template <class Info, std::size_t row>
void case_pass(const void*) {
  Info::vorn_test_body(Info::vorn_test_rows[row]);
}

template <class Info, std::size_t row>
Outcome run_case() {
  return run_sections(&case_pass<Info, row>, nullptr);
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
  static constexpr Record record =
      make_record<Info>(Text(Info::vorn_test_rows[row].label), true, &run_case<Info, row>);

  template <std::size_t... row>
  static constexpr RecordPointers<sizeof...(row)> pointers_of(Indices<std::size_t, row...>) {
    return {{&record<row>...}};
  }

  static constexpr auto pointers = pointers_of(make_indices<row_count(Info::vorn_test_rows)>{});
};

}  // namespace vorn_test::detail

// The pieces every registration shares: the scope finder and the Info type
// named vorn_test_info_<name>.
#define VORN_TEST_DETAIL_INFO(name, offset, entry_function, ...)                              \
  VORN_TEST_DETAIL_INFO_AS(name, "vorn_test_scope_" #name "(", #name, offset, entry_function, \
                           __VA_ARGS__)

// scope_function: how the scope function's name ends its signature;
// registered: the name after the scope.
#define VORN_TEST_DETAIL_INFO_AS(name, scope_function, registered, offset, entry_function, ...)   \
  constexpr const char* vorn_test_scope_##name() { return __PRETTY_FUNCTION__; }                  \
  struct vorn_test_info_##name {                                                                  \
    static constexpr ::vorn_test::detail::Text vorn_test_signature = vorn_test_scope_##name();    \
    static constexpr ::vorn_test::detail::Text vorn_test_scope_function = scope_function;         \
    static constexpr ::vorn_test::detail::Text vorn_test_name = registered;                       \
    static constexpr ::vorn_test::detail::Text vorn_test_file = __FILE__;                         \
    static constexpr ::std::uint32_t vorn_test_line = ::std::source_location::current().line();   \
    static constexpr ::std::uint32_t vorn_test_column =                                           \
        ::std::source_location::current().column() + (offset);                                    \
    static constexpr ::std::uint32_t vorn_test_end_column = vorn_test_column + sizeof(#name) - 1; \
    static constexpr ::vorn_test::detail::Options vorn_test_options =                             \
        ::vorn_test::detail::make_options(__VA_ARGS__);                                           \
    static constexpr ::vorn_test::EntryFunction vorn_test_run = entry_function;                   \
  }

// The Info of a test registered under free text, which has no scope: id
// names its pieces, length is how long the text's spelling is.
#define VORN_TEST_DETAIL_TEXT_INFO(id, text, offset, length, entry_function, ...)               \
  struct vorn_test_info_##id {                                                                  \
    static constexpr ::vorn_test::detail::Text vorn_test_signature = {};                        \
    static constexpr ::vorn_test::detail::Text vorn_test_scope_function = {};                   \
    static constexpr ::vorn_test::detail::Text vorn_test_name = text;                           \
    static constexpr ::vorn_test::detail::Text vorn_test_file = __FILE__;                       \
    static constexpr ::std::uint32_t vorn_test_line = ::std::source_location::current().line(); \
    static constexpr ::std::uint32_t vorn_test_column =                                         \
        ::std::source_location::current().column() + (offset);                                  \
    static constexpr ::std::uint32_t vorn_test_end_column = vorn_test_column + (length);        \
    static constexpr ::vorn_test::detail::Options vorn_test_options =                           \
        ::vorn_test::detail::make_options(__VA_ARGS__);                                         \
    [[maybe_unused]] static constexpr ::vorn_test::EntryFunction vorn_test_run = entry_function; \
  }

// A test function under free text, of internal linkage so that any number
// of sources may hold the same text: id is unique in the source.
#define VORN_TEST_DETAIL_NAMED(id, text, offset, length, ...)                                     \
  static void id();                                                                               \
  namespace {                                                                                     \
  VORN_TEST_DETAIL_TEXT_INFO(id, text, offset, length, &::vorn_test::detail::run_function<&id>,   \
                             __VA_ARGS__);                                                        \
  VORN_TEST_DETAIL_PLACE(                                                                         \
      id,                                                                                         \
      ::vorn_test::detail::Registration<VORN_TEST_DETAIL_JOIN_ID(vorn_test_info_, id)>::pointer); \
  }                                                                                               \
  void id()

// A fixture's test under free text: the body is a member of id, a class
// derived from fixture.
#define VORN_TEST_DETAIL_NAMED_F(fixture, id, text, offset, length, ...)                          \
  namespace {                                                                                     \
  struct id : fixture {                                                                           \
    using vorn_test_fixture = fixture;                                                            \
    void vorn_test_body();                                                                        \
  };                                                                                              \
  VORN_TEST_DETAIL_TEXT_INFO(id, text, offset, length, &::vorn_test::detail::run_fixture<id>,     \
                             __VA_ARGS__);                                                        \
  VORN_TEST_DETAIL_PLACE(                                                                         \
      id,                                                                                         \
      ::vorn_test::detail::Registration<VORN_TEST_DETAIL_JOIN_ID(vorn_test_info_, id)>::pointer); \
  }                                                                                               \
  void id::vorn_test_body()

// An identifier of its own in the source.
#define VORN_TEST_DETAIL_UNIQUE(prefix) VORN_TEST_DETAIL_JOIN_ID(prefix, __COUNTER__)
#define VORN_TEST_DETAIL_JOIN_ID2(a, b) a##b
#define VORN_TEST_DETAIL_JOIN_ID(a, b) VORN_TEST_DETAIL_JOIN_ID2(a, b)

// Pointer alignment, not the larger one the ABI gives arrays, keeps the
// section a dense array of pointers.
#define VORN_TEST_DETAIL_PLACE(name, value) \
  VORN_TEST_DETAIL_PLACE_IN(VORN_TEST_DETAIL_SECTION, name, value)

#define VORN_TEST_DETAIL_PLACE_IN(section_name, name, value)      \
  [[gnu::used, gnu::retain, gnu::section(section_name)]] alignas( \
      const void*) constexpr auto vorn_test_registered_##name = value
