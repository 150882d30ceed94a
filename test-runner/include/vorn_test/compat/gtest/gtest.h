// GoogleTest's test-writing API on vorn_test: a suite switches by linking
// vorn_elf::vorn_test_gtest in place of GTest::gtest_main. Tests register
// at compile time under "Suite.Name"; parameterised and typed tests when
// the tests are first read. See docs/porting-googletest.md.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorn_test/test.hpp"

namespace testing {

// Text streamed after an assertion; its stream is made at the first
// insertion, so that an assertion that passes costs none.
class VORN_TEST_EXPORT Message {
 public:
  Message() = default;
  Message(const Message& other);
  // Leaves the source with a null stream_, the same state as a Message that has had no insertion,
  // so only one object holds the stream.
  Message(Message&& other) noexcept : stream_(other.stream_) { other.stream_ = nullptr; }
  explicit Message(const char* text);
  Message& operator=(const Message&) = delete;
  ~Message();
  template <class T>
  Message& operator<<(const T& value) {
    // Pointers other than char pointers print "(null)" when null instead of going to the stream;
    // char pointers skip this check and go to ostream as text.
    if constexpr (std::is_pointer_v<T> &&
                  !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
      if (value == nullptr) {
        stream() << "(null)";
        return *this;
      }
    }
    stream() << value;
    return *this;
  }
  // A separate overload because a manipulator such as std::endl is a function template whose type
  // the generic operator<< cannot deduce.
  Message& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    stream() << manipulator;
    return *this;
  }
  // Writes bool as the words true and false, where a plain ostream writes 1 and 0; as a
  // non-template exact match it wins over the template for bool.
  Message& operator<<(bool value) {
    stream() << (value ? "true" : "false");
    return *this;
  }
  [[nodiscard]] std::string GetString() const;

 private:
  std::ostream& stream();
  // Null until the first insertion; a Message that was never written to, or was moved from, holds
  // null here.
  std::ostringstream* stream_ = nullptr;
};

namespace internal {
// What an assertion statement ends with: a Message once text is streamed,
// and nothing to make or destroy when none is.
struct NoMessage {};
// Found by argument-dependent lookup on NoMessage. The first << after an assertion turns the
// NoMessage into a real Message, so AssertHelper's Message overload of operator= receives the
// text. An assertion with no << goes to the NoMessage overload instead.
template <class T>
Message operator<<(NoMessage, const T& value) {
  Message message;
  message << value;
  return message;
}
}  // namespace internal

// Lets a Message be streamed into an ostream as its accumulated text.
inline std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << message.GetString();
}

// The result of a predicate-format function.
class AssertionResult {
 public:
  // Explicit, so a bool never becomes an AssertionResult silently: a predicate-format function
  // must wrap its bool, as AssertionSuccess and AssertionFailure do.
  explicit AssertionResult(bool success) : success_(success) {}
  AssertionResult(const AssertionResult& other) = default;
  // Accepts anything that static_cast can turn into bool, such as a type with an explicit operator
  // bool. The requires clause leaves types already convertible to AssertionResult to the copy
  // constructor.
  template <class T>
    requires(!std::is_convertible_v<T, AssertionResult>)
  explicit AssertionResult(const T& success) : success_(static_cast<bool>(success)) {}
  explicit operator bool() const { return success_; }
  // The negation keeps the streamed message, so !(AssertionFailure() << "why") succeeds and still
  // carries "why".
  AssertionResult operator!() const {
    AssertionResult negated(!success_);
    negated << message_;
    return negated;
  }
  // Points into message_, so it stays valid only until the next << on this result or its
  // destruction.
  [[nodiscard]] const char* message() const { return message_.c_str(); }
  // Gives the same text as message(); no separate failure text is kept.
  [[nodiscard]] const char* failure_message() const { return message(); }
  // Each insertion formats the value through a temporary Message and appends the result to
  // message_. Values therefore print as Message prints them: bool as true or false, and null
  // non-char pointers as (null).
  template <class T>
  AssertionResult& operator<<(const T& value) {
    message_ += (Message() << value).GetString();
    return *this;
  }
  // Manipulators need their own overload here as in Message; what the manipulator writes, such as
  // a newline for std::endl, is appended.
  AssertionResult& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    message_ += (Message() << manipulator).GetString();
    return *this;
  }

 private:
  bool success_;
  std::string message_;
};

inline AssertionResult AssertionSuccess() { return AssertionResult(true); }
inline AssertionResult AssertionFailure() { return AssertionResult(false); }
// Starts the failure with the message's text; more may be streamed after it.
inline AssertionResult AssertionFailure(const Message& message) {
  return AssertionResult(false) << message;
}

namespace internal {

// The test's state that GoogleTest's queries read, kept per thread: a test
// runs on one thread.
struct TestState {
  // Read by Test::HasFatalFailure; HasFailure combines it with nonfatal.
  bool fatal = false;
  bool nonfatal = false;
  bool skipped = false;
  // Starts null. ParamRows::run stores the current row's value here, and GetParam casts it back to
  // the fixture's ParamType.
  const void* parameter = nullptr;
};
// Returns this thread's state by reference; the Test queries and GetParam all read through it.
VORN_TEST_EXPORT TestState& test_state();

// Records a failure in the running test (fatal: GoogleTest's sense, the
// caller returns); text is the assertion's, message the streamed one.
VORN_TEST_EXPORT void record_failure(bool fatal, const std::string& text,
                                     const std::string& message, std::source_location location);

// The failure text of the latest failed assertion on this thread.
VORN_TEST_EXPORT std::string& pending_text();

// operator= ends the assertion statement: after a failure, reports it with
// the streamed message.
class VORN_TEST_EXPORT AssertHelper {
 public:
  // The location is taken by the assertion macro at the assertion's own site, so reports point at
  // the test code rather than this header.
  AssertHelper(bool fatal, std::source_location location) : fatal_(fatal), location_(location) {}
  // Chosen when text was streamed after the assertion; that text is reported with the failure text
  // already stored by failed().
  void operator=(const Message& message) const;
  // Chosen when nothing was streamed after the assertion.
  void operator=(NoMessage) const;

 private:
  // True for the ASSERT_ forms, whose macro also returns from the enclosing function after this
  // reports.
  bool fatal_;
  std::source_location location_;
};

class VORN_TEST_EXPORT SkipHelper {
 public:
  // GTEST_SKIP returns this call's void result, so it fits in a void function. The operator is
  // declared noreturn, so the return itself is not reached.
  [[noreturn]] void operator=(const Message& message) const;
  [[noreturn]] void operator=(NoMessage) const;
};

// Backs SUCCEED: it accepts and discards any streamed message and records nothing.
class SuccessHelper {
 public:
  void operator=(const Message&) const {}
  void operator=(NoMessage) const {}
};

// Fails the assertion with text: stores it and returns false.
VORN_TEST_EXPORT bool failed(std::string text);

}  // namespace internal

// Printing of values in failures: PrintTo(value, os) where the value's
// namespace or testing defines one, else operator<<, else its bytes as
// vorn_test shows them.
template <class T>
void PrintTo(const T& value, std::ostream* out);

namespace internal {

// True when an ostream operator<< accepts the value, found by ordinary or argument-dependent
// lookup. PrintTo prefers this over vorn_test's byte rendering.
template <class T>
concept streamable = requires(std::ostream& out, const T& value) { out << value; };

// Only std::string and std::string_view count as text; char pointers have their own branch in
// PrintTo.
template <class T>
concept text_like = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>;

VORN_TEST_EXPORT void print_text(std::string_view text, std::ostream* out);
VORN_TEST_EXPORT void print_char(int value, std::ostream* out);
VORN_TEST_EXPORT void print_shown(vorn_test::detail::Shown value, std::ostream* out);

// The using-declaration plus the unqualified call let argument-dependent lookup find a PrintTo in
// the value's own namespace. Such a non-template exact match wins over testing::PrintTo; without
// one, the template below runs.
template <class T>
void print_value(const T& value, std::ostream* out) {
  using ::testing::PrintTo;
  PrintTo(value, out);
}

// Builds the printed values for failure texts; the callers here call it only after a check has
// already failed.
template <class T>
std::string print_to_string(const T& value) {
  std::ostringstream out;
  print_value(value, &out);
  return out.str();
}

}  // namespace internal

// Branches are tried in order, and a type matching several takes the first. For example, an enum
// with its own operator<< still prints as its number, because the streamable branch excludes
// enums.
template <class T>
void PrintTo(const T& value, std::ostream* out) {
  if constexpr (internal::text_like<T>) {
    internal::print_text(value, out);
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                       std::is_same_v<T, unsigned char> || std::is_same_v<T, wchar_t> ||
                       std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                       std::is_same_v<T, char32_t>) {
    // Every character type, narrow or wide, goes to print_char as an int; for example 'A' arrives
    // as 65.
    internal::print_char(static_cast<int>(value), out);
  } else if constexpr (std::is_same_v<T, bool>) {
    *out << (value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    *out << "(nullptr)";
  } else if constexpr (std::is_pointer_v<T>) {
    // char pointers, const or not, print as text, and a null one as NULL. Other pointers print as
    // an address, cast to const volatile void* so that ostream's pointer overload is picked for
    // any cv-qualified pointee.
    if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
      if (value == nullptr) {
        *out << "NULL";
      } else {
        internal::print_text(value, out);
      }
    } else if (value == nullptr) {
      *out << "NULL";
    } else {
      *out << static_cast<const volatile void*>(value);
    }
  } else if constexpr (internal::streamable<T> && !std::is_enum_v<T>) {
    *out << value;
  } else if constexpr (std::is_enum_v<T>) {
    *out << static_cast<long long>(value);
  } else {
    // Last resort for types with neither PrintTo nor operator<<: vorn_test's own rendering of the
    // value.
    internal::print_shown(vorn_test::detail::shown(value), out);
  }
}

// Formats a value exactly as failure messages do, including any user PrintTo;
// PrintToStringParamName uses it to name parameterised instances.
template <class T>
std::string PrintToString(const T& value) {
  return internal::print_to_string(value);
}

namespace internal {

// Builds a comparison's failure text from both operands' source text, the operator and their
// printed values.
VORN_TEST_EXPORT std::string relation_text(const char* left_text, const char* right_text,
                                           const char* relation, const std::string& left,
                                           const std::string& right);

// The comparisons as GoogleTest makes them: with the operators as they are
// (EXPECT_EQ on char pointers compares addresses).
#define VORN_GTEST_RELATION(name, op)                                                              \
  template <class L, class R>                                                                      \
  bool name(const char* left_text, const char* right_text, const L& left, const R& right) {        \
    if (left op right) return true;                                                                \
    return failed(                                                                                 \
        relation_text(left_text, right_text, #op, print_to_string(left), print_to_string(right))); \
  }
// Each comparison uses the operands' own operator, so char pointers compare by address and mixed
// types by the usual conversions. Values are printed only when the comparison fails. For example,
// compare_lt("a", "b", 3, 2) fails and passes relation "<" with values "3" and "2".
VORN_GTEST_RELATION(compare_eq, ==)
VORN_GTEST_RELATION(compare_ne, !=)
VORN_GTEST_RELATION(compare_lt, <)
VORN_GTEST_RELATION(compare_le, <=)
VORN_GTEST_RELATION(compare_gt, >)
VORN_GTEST_RELATION(compare_ge, >=)
#undef VORN_GTEST_RELATION

VORN_TEST_EXPORT bool boolean(bool value, bool expected, const char* text);
// Handles narrow C strings: equal selects the STREQ or STRNE sense, and ignore_case selects the
// CASE forms. Each operand's source text is kept for the message.
VORN_TEST_EXPORT bool c_strings(bool equal, bool ignore_case, const char* left_text,
                                const char* right_text, const char* left, const char* right);
// The wide-string version of the same assertions, picked by the operands' type.
VORN_TEST_EXPORT bool c_strings(bool equal, bool ignore_case, const char* left_text,
                                const char* right_text, const wchar_t* left, const wchar_t* right);
// Both operands arrive converted to double; ulps_as_float is 1 from the FLOAT_EQ macros and 0 from
// the DOUBLE_EQ ones.
VORN_TEST_EXPORT bool floating_eq(const char* left_text, const char* right_text, double left,
                                  double right, int ulps_as_float);
// Receives the source text of both operands and the tolerance, with their values, each evaluated
// once by the macro.
VORN_TEST_EXPORT bool near(const char* left_text, const char* right_text,
                           const char* tolerance_text, double left, double right, double tolerance);
// Receives the argument values already printed, in the same order as the texts.
VORN_TEST_EXPORT bool predicate_failed(const char* call, std::initializer_list<const char*> texts,
                                       std::initializer_list<std::string> values);
VORN_TEST_EXPORT bool assertion(const AssertionResult& result, const char* text,
                                const char* expected);
// how is the throwing macro's kind (0 to 2) when an exception was caught, and kind plus 3 when the
// statement threw nothing.
VORN_TEST_EXPORT bool throws_failed(const char* statement, const char* expected, int how);

// Prints the arguments only when holds is false, so a passing predicate formats nothing.
template <class... Value>
bool predicate_holds(bool holds, const char* call, std::initializer_list<const char*> texts,
                     const Value&... value) {
  if (holds) return true;
  return predicate_failed(call, texts, {print_to_string(value)...});
}

// Turns a predicate-format function's AssertionResult into the bool the assertion macros test,
// passing its message on as the failure text.
inline bool formatted(const AssertionResult& result) {
  if (result) return true;
  return failed(result.message());
}

// Death tests: runs the statement in a child process of a fork; status
// judges how it ended, and its standard error must match the pattern.
VORN_TEST_EXPORT bool death(void (*statement)(void*), void* context, const char* statement_text,
                            bool (*judge)(void*, int), void* judge_context, const char* pattern);

// call_statement and judge_status recover the lambda types from void*, so death() takes any
// statement and predicate through plain function pointers. Each pointer must address an object of
// exactly F or P, as the death macro supplies.
template <class F>
void call_statement(void* statement) {
  (*static_cast<F*>(statement))();
}
template <class P>
bool judge_status(void* predicate, int status) {
  return (*static_cast<P*>(predicate))(status);
}

// Serves as EXPECT_DEATH's predicate, and in the throwing macros only as a type to name in the
// first catch clause.
struct DiedAnyWay {
  bool operator()(int status) const;
};

}  // namespace internal

// Predicates of EXPECT_EXIT on the wait status of the child.
class VORN_TEST_EXPORT ExitedWithCode {
 public:
  // Built by the test, for example ExitedWithCode(3), and passed to EXPECT_EXIT; death() applies
  // it to the child's wait status.
  explicit ExitedWithCode(int code) : code_(code) {}
  bool operator()(int status) const;

 private:
  int code_;
};
class VORN_TEST_EXPORT KilledBySignal {
 public:
  // Holds the signal number that the child's wait status is judged against.
  explicit KilledBySignal(int signal_number) : signal_(signal_number) {}
  bool operator()(int status) const;

 private:
  int signal_;
};

// The fixture base: the test's object lives for one test.
class VORN_TEST_EXPORT Test {
 public:
  virtual ~Test();
  // Empty default suite hooks. A fixture hides them with static functions of the same names, and
  // SuiteHooks then calls the fixture's versions.
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  // Older names of the suite hooks; SuiteHooks calls a fixture's version only when the fixture
  // declares its own.
  static void SetUpTestCase() {}
  static void TearDownTestCase() {}
  // Read from this thread's TestState, so the answers are for the test running on the calling
  // thread.
  static bool HasFatalFailure() { return internal::test_state().fatal; }
  static bool HasNonfatalFailure() { return internal::test_state().nonfatal; }
  static bool HasFailure() { return HasFatalFailure() || HasNonfatalFailure(); }
  static bool IsSkipped() { return internal::test_state().skipped; }
  // Accepted and ignored; no property is stored.
  static void RecordProperty(const std::string&, const std::string&) {}
  static void RecordProperty(const std::string&, long long) {}

  // The runner's fixture hooks.
  void set_up();
  void tear_down();
  // Each TEST macro defines this with the user's braces as the body.
  virtual void TestBody() = 0;

 protected:
  // Protected, so only fixtures and the generated test classes construct a Test.
  Test();
  // Per-test hooks, empty by default, for fixtures to override.
  virtual void SetUp() {}
  virtual void TearDown() {}
};

template <class T>
class WithParamInterface {
 public:
  using ParamType = T;
  virtual ~WithParamInterface() = default;
  // Valid only while a row of a parameterised test runs. The pointer then addresses the value held
  // by that row's ParamRows, and it must be of this ParamType. Before any row has run on the
  // thread it is null.
  static const ParamType& GetParam() {
    return *static_cast<const ParamType*>(internal::test_state().parameter);
  }
};

// The usual base of a TEST_P fixture; the instantiation machinery reads its ParamType.
template <class T>
class TestWithParam : public Test, public WithParamInterface<T> {};

// Set up before the first test and torn down after the last, in the
// process that runs them.
class VORN_TEST_EXPORT Environment {
 public:
  virtual ~Environment();
  virtual void SetUp() {}
  virtual void TearDown() {}
};
VORN_TEST_EXPORT Environment* AddGlobalTestEnvironment(Environment* environment);

VORN_TEST_EXPORT void InitGoogleTest(int* argc, char** argv);
VORN_TEST_EXPORT void InitGoogleTest();

namespace internal {

VORN_TEST_EXPORT int run_all_tests();

// The suite set-up and tear-down of Fixture, as the runner calls them
// once per fixture class.
template <class Fixture>
struct SuiteHooks : Fixture {  // derived, to reach protected members
  // SetUpTestSuite always runs, often as Test's empty default. The legacy SetUpTestCase runs only
  // when its address differs from Test's, that is, when the fixture declares its own. A fixture
  // declaring only SetUpTestCase gets Test's empty SetUpTestSuite first, then its own.
  static void set_up_suite() {
    Fixture::SetUpTestSuite();
    if (&Fixture::SetUpTestCase != &Test::SetUpTestCase) Fixture::SetUpTestCase();
  }
  // Tear-down follows the same order: the suite form first, then the legacy form if the fixture
  // declares it.
  static void tear_down_suite() {
    Fixture::TearDownTestSuite();
    if (&Fixture::TearDownTestCase != &Test::TearDownTestCase) Fixture::TearDownTestCase();
  }
};

// Wraps the generated test class so the runner finds the suite hooks under a fixed name and enters
// the test through vorn_test_body, which calls the user's TestBody.
template <class TestClass, class Fixture>
struct Registered : TestClass {
  using vorn_test_fixture = SuiteHooks<Fixture>;
  void vorn_test_body() { this->TestBody(); }
};

// Parameterised tests: each TEST_P places its test in a section of the
// object, each INSTANTIATE_TEST_SUITE_P a generator that makes one test
// per TEST_P of its suite and value.
struct ParamTest {
  // The fixture name as written in TEST_P, stringised; it becomes the suite part of labels.
  const char* suite;
  // The test name, which labels place after the dot.
  const char* name;
  const void* fixture_id;  // tells the suite's fixture
  void (*run)();           // with the parameter in test_state()
};

template <class Fixture>
struct FixtureId {
  // Only the address matters: each Fixture instantiation gets its own tag object, and its address
  // is the fixture's identity in fixture_id and param_tests.
  static constexpr char tag = 0;
};

template <class T>
struct ParamInfo {
  // Refers to an element of instantiate's value vector, so a namer must copy what it needs before
  // returning.
  const T& param;
  std::size_t index;
};

VORN_TEST_EXPORT std::string sanitised_index(std::size_t index);

}  // namespace internal

template <class T>
using TestParamInfo = internal::ParamInfo<T>;

struct PrintToStringParamName {
  template <class T>
  std::string operator()(const TestParamInfo<T>& info) const {
    // Names each instance by its printed value; for example, a parameter 7 gives suffix 7. A
    // printed name that valid_param_name rejects leaves the suffix empty.
    return PrintToString(info.param);
  }
};

namespace internal {

// A generator of values: anything with values<T>() giving a std::vector<T>.
template <class T>
struct ValueList {
  std::vector<T> items;
  template <class U>
  std::vector<U> values() const {
    // Converts each stored item to U through the vector's range constructor, so a ValuesIn of ints
    // can feed a long ParamType.
    return std::vector<U>(items.begin(), items.end());
  }
};

template <class... T>
struct ValueArray {
  std::tuple<T...> items;
  template <class U>
  std::vector<U> values() const {
    // Each value is static_cast to the ParamType, so Values(1, 2.5) suits a double parameter.
    return std::apply([](const T&... item) { return std::vector<U>{static_cast<U>(item)...}; },
                      items);
  }
};

template <class... Generator>
struct CartesianProduct {
  std::tuple<Generator...> generators;
  template <class U>
  std::vector<U> values() const {
    // U is the fixture's tuple-like ParamType; each generator is asked for the type of its own
    // element position.
    return product<U>(std::make_index_sequence<sizeof...(Generator)>{});
  }

 private:
  template <class U, std::size_t... index>
  std::vector<U> product(std::index_sequence<index...>) const {
    // Holds each generator's value list, in generator order.
    auto lists = std::make_tuple(
        std::get<index>(generators).template values<std::tuple_element_t<index, U>>()...);
    std::vector<U> out;
    // The product of the list sizes; an empty generator makes it 0, so no rows are produced.
    std::size_t total = 1;
    ((total *= std::get<index>(lists).size()), ...);
    // Reads row n as a mixed-radix number whose last digit belongs to the last generator, so the
    // last generator varies fastest. With sizes {2, 3} there are 6 rows. For n = 4: pick[1] = 4 %
    // 3 = 1, rest becomes 1, and pick[0] = 1 % 2 = 1.
    for (std::size_t n = 0; n < total; ++n) {
      std::size_t rest = n;
      std::size_t pick[sizeof...(index)] = {};
      for (std::size_t k = sizeof...(index); k-- > 0;) {
        const std::size_t sizes[] = {std::get<index>(lists).size()...};
        pick[k] = rest % sizes[k];
        rest /= sizes[k];
      }
      // Builds U from the chosen element of each list in order; U must be constructible from them.
      out.push_back(U(std::get<index>(lists)[pick[index]]...));
    }
    return out;
  }
};

}  // namespace internal

template <class... T>
internal::ValueArray<T...> Values(T... value) {
  // Stores the arguments by value; conversion to the ParamType happens when the instantiation
  // reads them.
  return {std::tuple<T...>(value...)};
}
template <class Iterator>
auto ValuesIn(Iterator begin, Iterator end) {
  using T = typename std::iterator_traits<Iterator>::value_type;
  // Copies the range at once, so the source may change or go away afterwards.
  return internal::ValueList<T>{std::vector<T>(begin, end)};
}
template <class Container>
auto ValuesIn(const Container& container) {
  using std::begin;
  using std::end;
  // begin and end are found by argument-dependent lookup or from std, so containers with free
  // begin and end also work.
  return ValuesIn(begin(container), end(container));
}
template <class T, std::size_t N>
auto ValuesIn(const T (&array)[N]) {
  // Built-in arrays take this overload and keep their element type.
  return internal::ValueList<T>{std::vector<T>(array, array + N)};
}
template <class T, class I>
internal::ValueList<T> Range(T begin, T end, I step) {
  internal::ValueList<T> list;
  for (T value = begin; value < end; value = static_cast<T>(value + step))
    list.items.push_back(value);
  return list;
}
template <class T>
internal::ValueList<T> Range(T begin, T end) {
  // Uses step 1, so Range(1, 4) gives 1, 2, 3.
  return Range(begin, end, 1);
}
// Gives false first, then true.
inline internal::ValueList<bool> Bool() { return {{false, true}}; }
template <class... Generator>
internal::CartesianProduct<Generator...> Combine(const Generator&... generator) {
  // Copies each generator; rows are formed only when values() is called.
  return {std::tuple<Generator...>(generator...)};
}

namespace internal {

// Picks, from the pointers that TEST_P places in the parameter section, those whose fixture_id
// matches. These are the tests that one instantiation multiplies by its values.
VORN_TEST_EXPORT std::vector<const ParamTest*> param_tests(const ParamTest* const* begin,
                                                           const ParamTest* const* end,
                                                           const void* fixture_id);
VORN_TEST_EXPORT bool valid_param_name(const std::string& name);

// The rows of one INSTANTIATE_TEST_SUITE_P: its suite's tests times its values.
template <class Fixture>
class ParamRows final : public vorn_test::detail::GeneratedRows {
 public:
  using Param = typename Fixture::ParamType;
  // tests, values and labels must agree: labels holds tests.size() * values.size() entries,
  // ordered test by test, as instantiate builds them.
  ParamRows(std::vector<const ParamTest*> tests, std::vector<Param> values,
            std::vector<std::string> labels)
      : tests_(std::move(tests)), values_(std::move(values)), labels_(std::move(labels)) {}
  // One row per label.
  [[nodiscard]] std::size_t size() const override { return labels_.size(); }
  [[nodiscard]] vorn_test::detail::Text label(std::size_t row) const override {
    return {labels_[row].data(), labels_[row].size()};
  }
  // Row r runs test r / value count with value r % value count; with 3 values, row 4 runs the
  // second test on the second value. The parameter pointer is stored first so GetParam sees it.
  // With no values there are no labels, so no row is ever run.
  void run(std::size_t row) const override {
    test_state().parameter = &values_[row % values_.size()];
    tests_[row / values_.size()]->run();
  }

 private:
  std::vector<const ParamTest*> tests_;
  // Owned here; GetParam hands out references into this vector, so they last only as long as this
  // rows object.
  std::vector<Param> values_;
  std::vector<std::string> labels_;
};

// Namer defaults to nullptr_t, which selects numeric suffixes at compile time. Any other namer is
// called once per value with its TestParamInfo.
template <class Fixture, class Generator, class Namer = std::nullptr_t>
vorn_test::detail::GeneratedRows* instantiate(const ParamTest* const* begin,
                                              const ParamTest* const* end, const char* prefix,
                                              const Generator& generator, Namer namer = nullptr) {
  // The generator is asked for values of exactly the fixture's ParamType.
  std::vector<typename Fixture::ParamType> values =
      generator.template values<typename Fixture::ParamType>();
  using Param = typename Fixture::ParamType;
  // Keeps only the TEST_P tests of this fixture, found through its FixtureId tag address.
  std::vector<const ParamTest*> tests = param_tests(begin, end, &FixtureId<Fixture>::tag);
  std::vector<std::string> labels;
  // The prefix arrives stringised by the macro; an empty prefix leaves no leading slash.
  const std::string lead = *prefix == '\0' ? std::string() : std::string(prefix) + "/";
  for (const ParamTest* test : tests) {
    // Tests are the outer loop and values the inner one, which ParamRows::run relies on. For
    // example, prefix "Big", suite "Fix", test "Reads" and index 2 give "Big/Fix.Reads/2".
    for (std::size_t index = 0; index < values.size(); ++index) {
      std::string suffix;
      if constexpr (std::is_same_v<Namer, std::nullptr_t>) {
        suffix = std::to_string(index);
      } else {
        suffix = namer(TestParamInfo<Param>{values[index], index});
        // A name that valid_param_name rejects becomes an empty suffix, so the label ends with the
        // slash.
        if (!valid_param_name(suffix)) suffix = {};
      }
      labels.push_back(lead + test->suite + "." + test->name + "/" + suffix);
    }
  }
  // With no values the tests are dropped too, leaving a rows object of size 0.
  if (values.empty()) tests.clear();
  // Allocated with new; the receiver decides its lifetime, as TypedSuiteRun::add does by deleting
  // the rows it builds.
  return new ParamRows<Fixture>(std::move(tests), std::move(values), std::move(labels));
}

// Typed tests: one test per type of the suite's list, named Suite/index.Name.
template <class... T>
struct TypeList {};

template <class List>
struct Count;
template <class... T>
struct Count<TypeList<T...>> {
  // The number of types in a TypeList.
  static constexpr std::size_t value = sizeof...(T);
};

template <class... Run>
class TypedRows final : public vorn_test::detail::GeneratedRows {
 public:
  // labels and runs must have the same length and order; row i runs runs[i].
  TypedRows(std::vector<std::string> labels, std::vector<void (*)()> runs)
      : labels_(std::move(labels)), runs_(std::move(runs)) {}
  [[nodiscard]] std::size_t size() const override { return labels_.size(); }
  [[nodiscard]] vorn_test::detail::Text label(std::size_t row) const override {
    return {labels_[row].data(), labels_[row].size()};
  }
  // A row needs nothing but its function pointer, because the type was fixed when that pointer was
  // taken.
  void run(std::size_t row) const override { runs_[row](); }

 private:
  std::vector<std::string> labels_;
  std::vector<void (*)()> runs_;
};

template <class TestClass>
void run_one() {
  // Its address is what a typed or parameterised row stores as the way to run one instantiated
  // test class.
  vorn_test::detail::run_fixture<TestClass>();
}

VORN_TEST_EXPORT std::string typed_label(const char* prefix, const char* suite, std::size_t index,
                                         const char* name);

}  // namespace internal

template <class... T>
using Types = internal::TypeList<T...>;

}  // namespace testing

// The assertion statement: switch keeps a caller's else from binding here.
#define VORN_GTEST_ASSERT_(condition, fatal, on_failure)                                       \
  switch (0)                                                                                   \
  case 0:                                                                                      \
  default:                                                                                     \
    if (condition)                                                                             \
      ;                                                                                        \
    else                                                                                       \
      on_failure ::testing::internal::AssertHelper(fatal, ::std::source_location::current()) = \
          ::testing::internal::NoMessage()
// The non-fatal form passes an empty on_failure, so the statement carries on after a failure.
// EXPECT_EQ(a, b) << "ctx" becomes an if whose else assigns NoMessage() << "ctx" to an
// AssertHelper. Because << binds tighter than =, the helper receives a Message holding "ctx".
#define VORN_GTEST_NONFATAL_(condition) VORN_GTEST_ASSERT_(condition, false, )
// The fatal form puts return before the report. The helper's operator= yields void, so the
// assertion leaves the enclosing function after reporting, which limits the ASSERT_ forms to
// functions returning void.
#define VORN_GTEST_FATAL_(condition) VORN_GTEST_ASSERT_(condition, true, return)

// failed() stores the text and returns false, so the condition fails every time and the report
// runs with that text.
#define GTEST_NONFATAL_FAILURE_(text) VORN_GTEST_NONFATAL_(::testing::internal::failed(text))
#define GTEST_FATAL_FAILURE_(text) VORN_GTEST_FATAL_(::testing::internal::failed(text))
#define ADD_FAILURE() GTEST_NONFATAL_FAILURE_("Failed")
// Only the file name joins the text; the location recorded is the macro's own, taken by
// source_location.
#define ADD_FAILURE_AT(file, line) GTEST_NONFATAL_FAILURE_(std::string("Failed at ") + file)
#define GTEST_FAIL() GTEST_FATAL_FAILURE_("Failed")
#define FAIL() GTEST_FAIL()
// Expands to a statement that records nothing; any streamed text is discarded.
#define GTEST_SUCCEED() ::testing::internal::SuccessHelper() = ::testing::internal::NoMessage()
#define SUCCEED() GTEST_SUCCEED()
// Begins with return, so statements after GTEST_SKIP in the same function do not run.
#define GTEST_SKIP() return ::testing::internal::SkipHelper() = ::testing::internal::NoMessage()

// Variadic, so an expression with unparenthesised commas, such as a template call, still fits.
// static_cast<bool> admits types with an explicit operator bool, and the expression's text is kept
// for the message.
#define EXPECT_TRUE(...) \
  VORN_GTEST_NONFATAL_(  \
      ::testing::internal::boolean(static_cast<bool>(__VA_ARGS__), true, #__VA_ARGS__))
#define EXPECT_FALSE(...) \
  VORN_GTEST_NONFATAL_(   \
      ::testing::internal::boolean(static_cast<bool>(__VA_ARGS__), false, #__VA_ARGS__))
#define ASSERT_TRUE(...) \
  VORN_GTEST_FATAL_(     \
      ::testing::internal::boolean(static_cast<bool>(__VA_ARGS__), true, #__VA_ARGS__))
#define ASSERT_FALSE(...) \
  VORN_GTEST_FATAL_(      \
      ::testing::internal::boolean(static_cast<bool>(__VA_ARGS__), false, #__VA_ARGS__))

// The operands' source texts are stringised as written, without macro expansion. Each operand
// expression is passed once to the compare function.
#define VORN_GTEST_COMPARE_(kind, how, left, right) \
  how(::testing::internal::compare_##kind(#left, #right, left, right))
#define EXPECT_EQ(left, right) VORN_GTEST_COMPARE_(eq, VORN_GTEST_NONFATAL_, left, right)
#define EXPECT_NE(left, right) VORN_GTEST_COMPARE_(ne, VORN_GTEST_NONFATAL_, left, right)
#define EXPECT_LT(left, right) VORN_GTEST_COMPARE_(lt, VORN_GTEST_NONFATAL_, left, right)
#define EXPECT_LE(left, right) VORN_GTEST_COMPARE_(le, VORN_GTEST_NONFATAL_, left, right)
#define EXPECT_GT(left, right) VORN_GTEST_COMPARE_(gt, VORN_GTEST_NONFATAL_, left, right)
#define EXPECT_GE(left, right) VORN_GTEST_COMPARE_(ge, VORN_GTEST_NONFATAL_, left, right)
#define ASSERT_EQ(left, right) VORN_GTEST_COMPARE_(eq, VORN_GTEST_FATAL_, left, right)
#define ASSERT_NE(left, right) VORN_GTEST_COMPARE_(ne, VORN_GTEST_FATAL_, left, right)
#define ASSERT_LT(left, right) VORN_GTEST_COMPARE_(lt, VORN_GTEST_FATAL_, left, right)
#define ASSERT_LE(left, right) VORN_GTEST_COMPARE_(le, VORN_GTEST_FATAL_, left, right)
#define ASSERT_GT(left, right) VORN_GTEST_COMPARE_(gt, VORN_GTEST_FATAL_, left, right)
#define ASSERT_GE(left, right) VORN_GTEST_COMPARE_(ge, VORN_GTEST_FATAL_, left, right)
#define GTEST_ASSERT_EQ ASSERT_EQ
#define GTEST_ASSERT_NE ASSERT_NE
#define GTEST_ASSERT_LT ASSERT_LT
#define GTEST_ASSERT_LE ASSERT_LE
#define GTEST_ASSERT_GT ASSERT_GT
#define GTEST_ASSERT_GE ASSERT_GE

// The operands' type chooses between the narrow and wide c_strings overloads.
#define VORN_GTEST_STRINGS_(how, equal, ignore_case, left, right) \
  how(::testing::internal::c_strings(equal, ignore_case, #left, #right, left, right))
#define EXPECT_STREQ(left, right) \
  VORN_GTEST_STRINGS_(VORN_GTEST_NONFATAL_, true, false, left, right)
#define EXPECT_STRNE(left, right) \
  VORN_GTEST_STRINGS_(VORN_GTEST_NONFATAL_, false, false, left, right)
#define EXPECT_STRCASEEQ(left, right) \
  VORN_GTEST_STRINGS_(VORN_GTEST_NONFATAL_, true, true, left, right)
#define EXPECT_STRCASENE(left, right) \
  VORN_GTEST_STRINGS_(VORN_GTEST_NONFATAL_, false, true, left, right)
#define ASSERT_STREQ(left, right) VORN_GTEST_STRINGS_(VORN_GTEST_FATAL_, true, false, left, right)
#define ASSERT_STRNE(left, right) VORN_GTEST_STRINGS_(VORN_GTEST_FATAL_, false, false, left, right)
#define ASSERT_STRCASEEQ(left, right) \
  VORN_GTEST_STRINGS_(VORN_GTEST_FATAL_, true, true, left, right)
#define ASSERT_STRCASENE(left, right) \
  VORN_GTEST_STRINGS_(VORN_GTEST_FATAL_, false, true, left, right)

// The FLOAT forms pass 1 and the DOUBLE forms pass 0 as ulps_as_float.
#define EXPECT_FLOAT_EQ(left, right) \
  VORN_GTEST_NONFATAL_(::testing::internal::floating_eq(#left, #right, left, right, 1))
#define EXPECT_DOUBLE_EQ(left, right) \
  VORN_GTEST_NONFATAL_(::testing::internal::floating_eq(#left, #right, left, right, 0))
#define ASSERT_FLOAT_EQ(left, right) \
  VORN_GTEST_FATAL_(::testing::internal::floating_eq(#left, #right, left, right, 1))
#define ASSERT_DOUBLE_EQ(left, right) \
  VORN_GTEST_FATAL_(::testing::internal::floating_eq(#left, #right, left, right, 0))
// Keeps the source text of all three operands for the message.
#define EXPECT_NEAR(left, right, tolerance) \
  VORN_GTEST_NONFATAL_(::testing::internal::near(#left, #right, #tolerance, left, right, tolerance))
#define ASSERT_NEAR(left, right, tolerance) \
  VORN_GTEST_FATAL_(::testing::internal::near(#left, #right, #tolerance, left, right, tolerance))

// how: 0 the type, 1 anything, 2 nothing.
#define VORN_GTEST_THROWS_(how, statement, exception, kind)                                   \
  how([&]() -> bool {                                                                         \
    try {                                                                                     \
      statement;                                                                              \
    } catch (const exception&) {                                                              \
      return kind != 2 || ::testing::internal::throws_failed(#statement, #exception, kind);   \
    } catch (...) {                                                                           \
      return kind == 1 || ::testing::internal::throws_failed(#statement, #exception, kind);   \
    }                                                                                         \
    return kind == 2 || ::testing::internal::throws_failed(#statement, #exception, kind + 3); \
  }())
// With kind 0, catching the named type gives true; another exception calls throws_failed with 0,
// and no exception calls it with 3. Kind 1 gives true for any exception and calls it with 4 when
// none is thrown. Kind 2 calls it with 2 on any exception and gives true when none is thrown.
#define EXPECT_THROW(statement, exception) \
  VORN_GTEST_THROWS_(VORN_GTEST_NONFATAL_, statement, exception, 0)
#define ASSERT_THROW(statement, exception) \
  VORN_GTEST_THROWS_(VORN_GTEST_FATAL_, statement, exception, 0)
// DiedAnyWay only fills the exception slot so the first catch clause is well formed; the kind
// argument decides the outcome.
#define EXPECT_ANY_THROW(statement) \
  VORN_GTEST_THROWS_(VORN_GTEST_NONFATAL_, statement, ::testing::internal::DiedAnyWay, 1)
#define ASSERT_ANY_THROW(statement) \
  VORN_GTEST_THROWS_(VORN_GTEST_FATAL_, statement, ::testing::internal::DiedAnyWay, 1)
#define EXPECT_NO_THROW(statement) \
  VORN_GTEST_THROWS_(VORN_GTEST_NONFATAL_, statement, ::testing::internal::DiedAnyWay, 2)
#define ASSERT_NO_THROW(statement) \
  VORN_GTEST_THROWS_(VORN_GTEST_FATAL_, statement, ::testing::internal::DiedAnyWay, 2)

// The call text joins pred's name with the argument text, as in "IsEven(n)", for the failure
// message.
#define VORN_GTEST_PRED_(how, pred, ...)                                         \
  how(::testing::internal::predicate_holds(static_cast<bool>(pred(__VA_ARGS__)), \
                                           #pred "(" #__VA_ARGS__ ")",           \
                                           {VORN_GTEST_TEXTS_(__VA_ARGS__)}, __VA_ARGS__))
#define VORN_GTEST_TEXTS_(...) #__VA_ARGS__
#define EXPECT_PRED1(p, a) VORN_GTEST_PRED_(VORN_GTEST_NONFATAL_, p, a)
#define EXPECT_PRED2(p, a, b) VORN_GTEST_PRED_(VORN_GTEST_NONFATAL_, p, a, b)
#define EXPECT_PRED3(p, a, b, c) VORN_GTEST_PRED_(VORN_GTEST_NONFATAL_, p, a, b, c)
#define EXPECT_PRED4(p, a, b, c, d) VORN_GTEST_PRED_(VORN_GTEST_NONFATAL_, p, a, b, c, d)
#define EXPECT_PRED5(p, a, b, c, d, e) VORN_GTEST_PRED_(VORN_GTEST_NONFATAL_, p, a, b, c, d, e)
#define ASSERT_PRED1(p, a) VORN_GTEST_PRED_(VORN_GTEST_FATAL_, p, a)
#define ASSERT_PRED2(p, a, b) VORN_GTEST_PRED_(VORN_GTEST_FATAL_, p, a, b)
#define ASSERT_PRED3(p, a, b, c) VORN_GTEST_PRED_(VORN_GTEST_FATAL_, p, a, b, c)
#define ASSERT_PRED4(p, a, b, c, d) VORN_GTEST_PRED_(VORN_GTEST_FATAL_, p, a, b, c, d)
#define ASSERT_PRED5(p, a, b, c, d, e) VORN_GTEST_PRED_(VORN_GTEST_FATAL_, p, a, b, c, d, e)

// The formatter receives each argument's text, then the arguments, in the shape of GoogleTest's
// predicate-format functions: f("a", "b", a, b) for two.
#define VORN_GTEST_PRED_FORMAT_(how, formatter, ...) \
  how(::testing::internal::formatted(formatter(VORN_GTEST_TEXTS_EACH_(__VA_ARGS__), __VA_ARGS__)))
// Counts up to five arguments by how far they push the number list. With (x, y), the sixth slot
// lands on 2, which selects VORN_GTEST_TEXTS_2_.
#define VORN_GTEST_TEXTS_EACH_(...) VORN_GTEST_TEXTS_N_(__VA_ARGS__, 5, 4, 3, 2, 1)(__VA_ARGS__)
#define VORN_GTEST_TEXTS_N_(a, b, c, d, e, n, ...) VORN_GTEST_TEXTS_##n##_
#define VORN_GTEST_TEXTS_1_(a) #a
#define VORN_GTEST_TEXTS_2_(a, b) #a, #b
#define VORN_GTEST_TEXTS_3_(a, b, c) #a, #b, #c
#define VORN_GTEST_TEXTS_4_(a, b, c, d) #a, #b, #c, #d
#define VORN_GTEST_TEXTS_5_(a, b, c, d, e) #a, #b, #c, #d, #e
#define EXPECT_PRED_FORMAT1(f, a) VORN_GTEST_PRED_FORMAT_(VORN_GTEST_NONFATAL_, f, a)
#define EXPECT_PRED_FORMAT2(f, a, b) VORN_GTEST_PRED_FORMAT_(VORN_GTEST_NONFATAL_, f, a, b)
#define EXPECT_PRED_FORMAT3(f, a, b, c) VORN_GTEST_PRED_FORMAT_(VORN_GTEST_NONFATAL_, f, a, b, c)
#define EXPECT_PRED_FORMAT4(f, a, b, c, d) \
  VORN_GTEST_PRED_FORMAT_(VORN_GTEST_NONFATAL_, f, a, b, c, d)
#define EXPECT_PRED_FORMAT5(f, a, b, c, d, e) \
  VORN_GTEST_PRED_FORMAT_(VORN_GTEST_NONFATAL_, f, a, b, c, d, e)
#define ASSERT_PRED_FORMAT1(f, a) VORN_GTEST_PRED_FORMAT_(VORN_GTEST_FATAL_, f, a)
#define ASSERT_PRED_FORMAT2(f, a, b) VORN_GTEST_PRED_FORMAT_(VORN_GTEST_FATAL_, f, a, b)
#define ASSERT_PRED_FORMAT3(f, a, b, c) VORN_GTEST_PRED_FORMAT_(VORN_GTEST_FATAL_, f, a, b, c)
#define ASSERT_PRED_FORMAT4(f, a, b, c, d) VORN_GTEST_PRED_FORMAT_(VORN_GTEST_FATAL_, f, a, b, c, d)
#define ASSERT_PRED_FORMAT5(f, a, b, c, d, e) \
  VORN_GTEST_PRED_FORMAT_(VORN_GTEST_FATAL_, f, a, b, c, d, e)

// The statement and the predicate are wrapped in local objects that death() reaches only through
// the pointers passed. These objects live in the lambda's frame until death() returns.
#define VORN_GTEST_DEATH_(how, statement, predicate, pattern)                                      \
  how([&]() -> bool {                                                                              \
    auto vorn_gtest_statement = [&]() { statement; };                                              \
    auto vorn_gtest_predicate = predicate;                                                         \
    return ::testing::internal::death(                                                             \
        &::testing::internal::call_statement<decltype(vorn_gtest_statement)>,                      \
        &vorn_gtest_statement, #statement,                                                         \
        &::testing::internal::judge_status<decltype(vorn_gtest_predicate)>, &vorn_gtest_predicate, \
        pattern);                                                                                  \
  }())
#define EXPECT_EXIT(statement, predicate, pattern) \
  VORN_GTEST_DEATH_(VORN_GTEST_NONFATAL_, statement, predicate, pattern)
#define ASSERT_EXIT(statement, predicate, pattern) \
  VORN_GTEST_DEATH_(VORN_GTEST_FATAL_, statement, predicate, pattern)
// Passes DiedAnyWay as the predicate, so the status is judged by that object and the output by the
// pattern.
#define EXPECT_DEATH(statement, pattern) \
  EXPECT_EXIT(statement, ::testing::internal::DiedAnyWay(), pattern)
#define ASSERT_DEATH(statement, pattern) \
  ASSERT_EXIT(statement, ::testing::internal::DiedAnyWay(), pattern)
// These map straight to the death macros, in line with GTEST_HAS_DEATH_TEST being 1.
#define EXPECT_DEATH_IF_SUPPORTED(statement, pattern) EXPECT_DEATH(statement, pattern)
#define ASSERT_DEATH_IF_SUPPORTED(statement, pattern) ASSERT_DEATH(statement, pattern)
#define GTEST_HAS_DEATH_TEST 1

// Formats the message as an assertion would and hands it as a string to vorn_test's ScopedTrace,
// whose variable name is made from the line.
#define SCOPED_TRACE(message)                     \
  ::vorn_test::ScopedTrace VORN_TEST_DETAIL_JOIN( \
      vorn_gtest_trace_, __LINE__)((::testing::Message() << (message)).GetString())

// Tests: TEST(Suite, Name) and TEST_F(Fixture, Name) register "Suite.Name".
#define VORN_GTEST_TEST_(suite, name, fixture, id)                                                 \
  namespace {                                                                                      \
  struct id : fixture {                                                                            \
    void TestBody() override;                                                                      \
  };                                                                                               \
  using VORN_TEST_DETAIL_JOIN(id, _registered) = ::testing::internal::Registered<id, fixture>;     \
  VORN_TEST_DETAIL_TEXT_INFO(                                                                      \
      id, #suite "." #name, 0, 0,                                                                  \
      &::vorn_test::detail::run_fixture<VORN_TEST_DETAIL_JOIN(id, _registered)>, );                \
  VORN_TEST_DETAIL_PLACE(                                                                          \
      id, ::vorn_test::detail::Registration<VORN_TEST_DETAIL_JOIN(vorn_test_info_, id)>::pointer); \
  }                                                                                                \
  void id::TestBody()
// Plain tests use Test itself as the fixture. The id is unique per use, and the expansion ends
// with the TestBody signature so the user's braces become its body.
#define GTEST_TEST(suite, name) \
  VORN_GTEST_TEST_(suite, name, ::testing::Test, VORN_TEST_DETAIL_UNIQUE(vorn_gtest_))
#define TEST(suite, name) GTEST_TEST(suite, name)
// TEST_F uses the fixture's name as the suite part of "Suite.Name".
#define TEST_F(fixture, name) \
  VORN_GTEST_TEST_(fixture, name, fixture, VORN_TEST_DETAIL_UNIQUE(vorn_gtest_))

// Must stay a valid C identifier: the GNU linker defines __start_ and __stop_ symbols only for
// such section names, and the declarations below repeat this name.
#define VORN_GTEST_PARAM_SECTION "vorn_test_gtest_params"
extern "C" {
// Weak, so a program with no TEST_P still links, with an empty range; hidden, so each shared
// object sees its own section.
[[gnu::weak, gnu::visibility("hidden")]] extern const ::testing::internal::ParamTest* const
    __start_vorn_test_gtest_params[];
[[gnu::weak, gnu::visibility("hidden")]] extern const ::testing::internal::ParamTest* const
    __stop_vorn_test_gtest_params[];
}

// The ParamTest is constexpr data, and a pointer to it is placed in the parameter section. used
// and retain stop the compiler and linker from dropping it although nothing names it. The pointer
// alignment lets the section be read as an array of pointers.
#define VORN_GTEST_TEST_P_(fixture, name, id)                                                   \
  namespace {                                                                                   \
  struct id : fixture {                                                                         \
    void TestBody() override;                                                                   \
  };                                                                                            \
  constexpr ::testing::internal::ParamTest VORN_TEST_DETAIL_JOIN(id, _param){                   \
      #fixture, #name, &::testing::internal::FixtureId<fixture>::tag,                           \
      &::testing::internal::run_one<::testing::internal::Registered<id, fixture>>};             \
  [[gnu::used, gnu::retain,                                                                     \
    gnu::section(VORN_GTEST_PARAM_SECTION)]] alignas(const void*) constexpr const ::testing::   \
      internal::ParamTest* VORN_TEST_DETAIL_JOIN(id, _placed) = &VORN_TEST_DETAIL_JOIN(id,      \
                                                                                       _param); \
  }                                                                                             \
  void id::TestBody()
#define TEST_P(fixture, name) \
  VORN_GTEST_TEST_P_(fixture, name, VORN_TEST_DETAIL_UNIQUE(vorn_gtest_))

// The generator function is reached only through the entry placed in the generator section. It
// scans the whole parameter section of the linked module, so the fixture's TEST_Ps are found
// whether they come before or after this macro.
#define VORN_GTEST_INSTANTIATE_(prefix, fixture, id, ...)                                     \
  namespace {                                                                                 \
  ::vorn_test::detail::GeneratedRows* VORN_TEST_DETAIL_JOIN(id, _generate)() {                \
    return ::testing::internal::instantiate<fixture>(                                         \
        __start_vorn_test_gtest_params, __stop_vorn_test_gtest_params, #prefix, __VA_ARGS__); \
  }                                                                                           \
  VORN_TEST_DETAIL_TEXT_INFO(id, "", 0, 0, nullptr, );                                        \
  constexpr ::vorn_test::detail::GeneratorEntry VORN_TEST_DETAIL_JOIN(id, _entry){            \
      ::vorn_test::detail::make_record<VORN_TEST_DETAIL_JOIN(vorn_test_info_, id)>({}, false, \
                                                                                   nullptr),  \
      &VORN_TEST_DETAIL_JOIN(id, _generate)};                                                 \
  VORN_TEST_DETAIL_PLACE_IN(VORN_TEST_DETAIL_GENERATOR_SECTION, id,                           \
                            &VORN_TEST_DETAIL_JOIN(id, _entry));                              \
  }
// prefix is stringised, so it is written bare and may be left empty.
#define INSTANTIATE_TEST_SUITE_P(prefix, fixture, ...) \
  VORN_GTEST_INSTANTIATE_(prefix, fixture, VORN_TEST_DETAIL_UNIQUE(vorn_gtest_), __VA_ARGS__)
#define INSTANTIATE_TEST_CASE_P INSTANTIATE_TEST_SUITE_P

// Typed tests: TYPED_TEST_SUITE(Fixture, Types) names the list, each
// TYPED_TEST(Fixture, Name) registers "Fixture/index.Name" per type.
#define TYPED_TEST_SUITE(fixture, types, ...) using vorn_gtest_types_##fixture = types
#define TYPED_TEST_CASE TYPED_TEST_SUITE

namespace testing::internal {

// Declared first so that the primary template below can derive from the TypeList specialisation.
template <template <class> class Test, class List>
struct TypedRun;
// A single type given instead of a Types list is handled as a list of one.
template <template <class> class Test, class T>
struct TypedRun : TypedRun<Test, TypeList<T>> {};
template <template <class> class Test, class... T>
struct TypedRun<Test, TypeList<T...>> {
  // Makes one label and one run per type, in list order, so label i and the run of the i-th type
  // share a row.
  static vorn_test::detail::GeneratedRows* generate(const char* prefix, const char* suite,
                                                    const char* name) {
    std::vector<std::string> labels;
    for (std::size_t index = 0; index < sizeof...(T); ++index)
      labels.push_back(typed_label(prefix, suite, index, name));
    return new TypedRows<>(std::move(labels), {&run_one<Test<T>>...});
  }
};

}  // namespace testing::internal

// Registers a generator under an empty name record; the entry carries only the generate function.
#define VORN_GTEST_TYPED_GENERATOR_(id, generate)                                             \
  VORN_TEST_DETAIL_TEXT_INFO(id, "", 0, 0, nullptr, );                                        \
  constexpr ::vorn_test::detail::GeneratorEntry VORN_TEST_DETAIL_JOIN(id, _entry){            \
      ::vorn_test::detail::make_record<VORN_TEST_DETAIL_JOIN(vorn_test_info_, id)>({}, false, \
                                                                                   nullptr),  \
      generate};                                                                              \
  VORN_TEST_DETAIL_PLACE_IN(VORN_TEST_DETAIL_GENERATOR_SECTION, id,                           \
                            &VORN_TEST_DETAIL_JOIN(id, _entry))

// Each TYPED_TEST makes its own class template named by the id, with TypeParam and TestFixture
// visible in the body. vorn_gtest_types_ followed by the fixture name must already be declared by
// TYPED_TEST_SUITE.
#define VORN_GTEST_TYPED_TEST_(fixture, name, id)                                                \
  namespace {                                                                                    \
  template <class gtest_TypeParam_>                                                              \
  struct id : fixture<gtest_TypeParam_> {                                                        \
    using TestFixture = fixture<gtest_TypeParam_>;                                               \
    using TypeParam = gtest_TypeParam_;                                                          \
    void TestBody() override;                                                                    \
  };                                                                                             \
  template <class T>                                                                             \
  using VORN_TEST_DETAIL_JOIN(id,                                                                \
                              _registered) = ::testing::internal::Registered<id<T>, fixture<T>>; \
  ::vorn_test::detail::GeneratedRows* VORN_TEST_DETAIL_JOIN(id, _generate)() {                   \
    return ::testing::internal::TypedRun<VORN_TEST_DETAIL_JOIN(id, _registered),                 \
                                         vorn_gtest_types_##fixture>::generate("", #fixture,     \
                                                                               #name);           \
  }                                                                                              \
  VORN_GTEST_TYPED_GENERATOR_(id, &VORN_TEST_DETAIL_JOIN(id, _generate));                        \
  }                                                                                              \
  template <class gtest_TypeParam_>                                                              \
  void id<gtest_TypeParam_>::TestBody()
#define TYPED_TEST(fixture, name) \
  VORN_GTEST_TYPED_TEST_(fixture, name, VORN_TEST_DETAIL_UNIQUE(vorn_gtest_))

// Type-parameterised tests: TYPED_TEST_P bodies, listed by
// REGISTER_TYPED_TEST_SUITE_P and run per type by each
// INSTANTIATE_TYPED_TEST_SUITE_P as "Prefix/Fixture/index.Name".
namespace testing::internal {
template <template <class> class... Test>
struct Templates {};
template <class Templates, class Types>
struct TypedSuiteRun;
template <template <class> class... Test, class Types>
struct TypedSuiteRun<Templates<Test...>, Types> {
  // names is the stringised REGISTER list. For example, "Reads, Writes" splits into "Reads" and
  // "Writes", with spaces, tabs and newlines dropped.
  static vorn_test::detail::GeneratedRows* generate(const char* prefix, const char* suite,
                                                    const char* names) {
    std::vector<std::string> labels;
    std::vector<void (*)()> runs;
    std::vector<std::string> split;
    std::string current;
    for (const char* at = names;; ++at) {
      if (*at == ',' || *at == '\0') {
        split.push_back(current);
        current.clear();
        if (*at == '\0') break;
      } else if (*at != ' ' && *at != '\n' && *at != '\t') {
        current += *at;
      }
    }
    // The comma fold evaluates left to right, so the i-th template in Test... pairs with the i-th
    // name; both come from the same REGISTER list.
    std::size_t which = 0;
    (add<Test>(labels, runs, prefix, suite, split[which++]), ...);
    return new TypedRows<>(std::move(labels), std::move(runs));
  }

 private:
  template <template <class> class One>
  static void add(std::vector<std::string>& labels, std::vector<void (*)()>& runs,
                  const char* prefix, const char* suite, const std::string& name) {
    // Labels are copied from a temporary TypedRun rows object. Its runs are rebuilt below in the
    // same type order, and then it is deleted.
    auto more = TypedRun<One, Types>::generate(prefix, suite, name.c_str());
    for (std::size_t row = 0; row < more->size(); ++row) {
      const auto text = more->label(row);
      labels.emplace_back(text.chars, text.length);
    }
    add_runs<One>(runs, static_cast<Types*>(nullptr));
    delete more;
  }
  // A TypeList adds one run per type, while a single type uses the overload below. The null
  // pointer argument only carries the type for overload choice.
  template <template <class> class One, class... T>
  static void add_runs(std::vector<void (*)()>& runs, TypeList<T...>*) {
    (runs.push_back(&run_one<One<T>>), ...);
  }
  template <template <class> class One, class T>
  static void add_runs(std::vector<void (*)()>& runs, T*) {
    runs.push_back(&run_one<One<T>>);
  }
};
}  // namespace testing::internal

// Opens a namespace named after the fixture for TYPED_TEST_P and REGISTER_TYPED_TEST_SUITE_P to
// fill.
#define TYPED_TEST_SUITE_P(fixture) \
  namespace vorn_gtest_suite_##fixture {}
#define TYPED_TEST_CASE_P TYPED_TEST_SUITE_P
// Each test name becomes a class template in the fixture's namespace, with an alias ending in
// _registered that the REGISTER macro names.
#define TYPED_TEST_P(fixture, name)                                                 \
  namespace vorn_gtest_suite_##fixture {                                            \
    template <class gtest_TypeParam_>                                               \
    struct name : fixture<gtest_TypeParam_> {                                       \
      using TestFixture = fixture<gtest_TypeParam_>;                                \
      using TypeParam = gtest_TypeParam_;                                           \
      void TestBody() override;                                                     \
    };                                                                              \
    template <class T>                                                              \
    using name##_registered = ::testing::internal::Registered<name<T>, fixture<T>>; \
  }                                                                                 \
  template <class gtest_TypeParam_>                                                 \
  void vorn_gtest_suite_##fixture::name<gtest_TypeParam_>::TestBody()
#define VORN_GTEST_REGISTERED_(name) name##_registered
// Stores the template list and the name text side by side. Both come from the same argument list,
// so their orders match.
#define REGISTER_TYPED_TEST_SUITE_P(fixture, ...)                                             \
  namespace vorn_gtest_suite_##fixture {                                                      \
    using vorn_gtest_registered =                                                             \
        ::testing::internal::Templates<VORN_GTEST_MAP_(VORN_GTEST_REGISTERED_, __VA_ARGS__)>; \
    constexpr const char* vorn_gtest_names = #__VA_ARGS__;                                    \
  }
#define REGISTER_TYPED_TEST_CASE_P REGISTER_TYPED_TEST_SUITE_P
// Applies f to each of up to eight arguments; (F, A, B) selects VORN_GTEST_MAP_2_ and gives F(A),
// F(B).
#define VORN_GTEST_MAP_(f, ...) \
  VORN_GTEST_MAP_N_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1)(f, __VA_ARGS__)
#define VORN_GTEST_MAP_N_(a, b, c, d, e, g, h, i, n, ...) VORN_GTEST_MAP_##n##_
#define VORN_GTEST_MAP_1_(f, a) f(a)
#define VORN_GTEST_MAP_2_(f, a, ...) f(a), VORN_GTEST_MAP_1_(f, __VA_ARGS__)
#define VORN_GTEST_MAP_3_(f, a, ...) f(a), VORN_GTEST_MAP_2_(f, __VA_ARGS__)
#define VORN_GTEST_MAP_4_(f, a, ...) f(a), VORN_GTEST_MAP_3_(f, __VA_ARGS__)
#define VORN_GTEST_MAP_5_(f, a, ...) f(a), VORN_GTEST_MAP_4_(f, __VA_ARGS__)
#define VORN_GTEST_MAP_6_(f, a, ...) f(a), VORN_GTEST_MAP_5_(f, __VA_ARGS__)
#define VORN_GTEST_MAP_7_(f, a, ...) f(a), VORN_GTEST_MAP_6_(f, __VA_ARGS__)
#define VORN_GTEST_MAP_8_(f, a, ...) f(a), VORN_GTEST_MAP_7_(f, __VA_ARGS__)
// The rows hold every registered test times every type in the list; prefix and fixture are passed
// stringised.
#define VORN_GTEST_INSTANTIATE_TYPED_(prefix, fixture, types, id)                          \
  namespace {                                                                              \
  ::vorn_test::detail::GeneratedRows* VORN_TEST_DETAIL_JOIN(id, _generate)() {             \
    return ::testing::internal::                                                           \
        TypedSuiteRun<vorn_gtest_suite_##fixture::vorn_gtest_registered, types>::generate( \
            #prefix, #fixture, vorn_gtest_suite_##fixture::vorn_gtest_names);              \
  }                                                                                        \
  VORN_GTEST_TYPED_GENERATOR_(id, &VORN_TEST_DETAIL_JOIN(id, _generate));                  \
  }
// Each use gets a unique id, so one fixture can be instantiated under several prefixes.
#define INSTANTIATE_TYPED_TEST_SUITE_P(prefix, fixture, types, ...) \
  VORN_GTEST_INSTANTIATE_TYPED_(prefix, fixture, types, VORN_TEST_DETAIL_UNIQUE(vorn_gtest_))
#define INSTANTIATE_TYPED_TEST_CASE_P INSTANTIATE_TYPED_TEST_SUITE_P

// A main of the suite's own: InitGoogleTest records the arguments,
// RUN_ALL_TESTS() runs the registered tests with the runner's command line.
#define RUN_ALL_TESTS() ::testing::internal::run_all_tests()
