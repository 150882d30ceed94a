// The out-of-line part of the GoogleTest compat header: failure texts, the
// failure path onto vorn_test's, death tests, environments and main.
#include "gtest/gtest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <regex>

#include "vorn_test/check.hpp"
#include "vorn_test/runtime.hpp"
#include "vorn_test/vorn_test.hpp"

namespace testing {

// Copies only the text. A null stream stays null, so copying an unused Message allocates nothing.
Message::Message(const Message& other) {
  if (other.stream_ != nullptr) stream() << other.stream_->str();
}
Message::Message(const char* text) { stream() << text; }
Message::~Message() { delete stream_; }
// Allocates the stream on first use, so a Message that is never streamed into costs no allocation;
// the destructor frees it.
std::ostream& Message::stream() {
  if (stream_ == nullptr) stream_ = new std::ostringstream;
  return *stream_;
}
// An empty string when nothing was ever streamed.
std::string Message::GetString() const {
  return stream_ == nullptr ? std::string() : stream_->str();
}

namespace internal {

// Per-thread flags for the running test. Test's constructor clears them, record_failure sets fatal
// or nonfatal and SkipHelper sets skipped.
TestState& test_state() {
  thread_local TestState state;
  return state;
}

// The text of the last failed check on this thread, left by failed() for the AssertHelper
// assignment that reports it.
std::string& pending_text() {
  thread_local std::string text;
  return text;
}

// Always returns false, so a check can end with return failed(...) while its text waits for the
// AssertHelper.
bool failed(std::string text) {
  pending_text() = std::move(text);
  return false;
}

// Joins the check's text and the user's message with a newline, or uses whichever one is
// non-empty. For example, "a == b" and "ctx" give "a == b\nctx". It then sets the matching flag
// and passes the text to vorn_test's failure path.
void record_failure(bool fatal, const std::string& text, const std::string& message,
                    std::source_location location) {
  std::string what = text;
  if (!message.empty()) what += (what.empty() ? "" : "\n") + message;
  (fatal ? test_state().fatal : test_state().nonfatal) = true;
  vorn_test::detail::fail_condition(false, {what.data(), what.size()}, location);
}

// Assigning the streamed message is what reports the failure; the message becomes the part after
// the check's text.
void AssertHelper::operator=(const Message& message) const {
  record_failure(fatal_, pending_text(), message.GetString(), location_);
}

void AssertHelper::operator=(NoMessage) const {
  record_failure(fatal_, pending_text(), {}, location_);
}

// No message means an empty reason.
void SkipHelper::operator=(NoMessage) const { *this = Message(); }

// Records the skip in the test state before handing the reason to vorn_test.
void SkipHelper::operator=(const Message& message) const {
  test_state().skipped = true;
  const std::string reason = message.GetString();
  vorn_test::skip({reason.data(), reason.size()});
}

// Quotes text as a C-style literal. Quote, backslash, newline, tab and carriage return get
// two-character escapes, and other bytes below 0x20 get \x with two uppercase hex digits, so byte
// 0x1b prints as \x1B. Bytes from 0x20 up pass through unchanged.
void print_text(std::string_view text, std::ostream* out) {
  *out << '"';
  for (const char c : text) {
    switch (c) {
      case '"': *out << "\\\""; break;
      case '\\': *out << "\\\\"; break;
      case '\n': *out << "\\n"; break;
      case '\t': *out << "\\t"; break;
      case '\r': *out << "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char digits[] = "0123456789ABCDEF";
          *out << "\\x" << digits[(c >> 4) & 0xf] << digits[c & 0xf];
        } else {
          *out << c;
        }
    }
  }
  *out << '"';
}

// Printable ASCII shows as the character and its code, so 65 prints as 'A' (65); anything else
// prints as the bare number.
void print_char(int value, std::ostream* out) {
  if (value >= 0x20 && value < 0x7f) {
    *out << '\'' << static_cast<char>(value) << "' (" << value << ")";
  } else {
    *out << value;
  }
}

// Renders through vorn_test's printer and writes the text by its length rather than relying on a
// terminator.
void print_shown(vorn_test::detail::Shown value, std::ostream* out) {
  vorn_test::detail::Printer printer;
  value.show(printer, value.value);
  const vorn_test::detail::Text text = printer.text();
  out->write(text.chars, static_cast<std::streamsize>(text.length));
}

// Produces, for example, "a == b\n  left: 1\n right: 2"; the extra space before "right" lines up
// the colons.
std::string relation_text(const char* left_text, const char* right_text, const char* relation,
                          const std::string& left, const std::string& right) {
  return std::string(left_text) + ' ' + relation + ' ' + right_text + "\n  left: " + left +
         "\n right: " + right;
}

// When false was expected, the expression is wrapped, so a failure reads "!(ok)\n  value: true".
bool boolean(bool value, bool expected, const char* text) {
  if (value == expected) return true;
  return failed(std::string(expected ? "" : "!(") + text + (expected ? "" : ")") +
                "\n  value: " + (value ? "true" : "false"));
}

namespace {

// Compares code units as unsigned 32-bit values, lowered with towlower when ignoring case. It
// stops at the first difference or at a terminator both share and returns -1, 0 or 1.
template <class Char>
int compare_text(const Char* left, const Char* right, bool ignore_case) {
  for (;; ++left, ++right) {
    auto l = static_cast<std::uint32_t>(*left);
    auto r = static_cast<std::uint32_t>(*right);
    if (ignore_case) {
      l = static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(l)));
      r = static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(r)));
    }
    if (l != r) return l < r ? -1 : 1;
    if (l == 0) return 0;
  }
}

// Two nulls count as equal, and one null differs from any string; otherwise compare_text decides.
// On failure each side prints as a quoted literal, with units from 0x80 up shown as '?' and a null
// shown as NULL.
template <class Char>
bool strings(bool equal, bool ignore_case, const char* left_text, const char* right_text,
             const Char* left, const Char* right) {
  const bool same = left == nullptr || right == nullptr
                        ? left == right
                        : compare_text(left, right, ignore_case) == 0;
  if (same == equal) return true;
  const auto show = [](const Char* text) {
    if (text == nullptr) return std::string("NULL");
    std::string narrow;
    for (; *text != 0; ++text) {
      narrow += static_cast<std::uint32_t>(*text) < 0x80 ? static_cast<char>(*text) : '?';
    }
    std::ostringstream out;
    print_text(narrow, &out);
    return out.str();
  };
  const char* relation = equal ? (ignore_case ? "equals (ignoring case)" : "equals")
                               : (ignore_case ? "differs (ignoring case) from" : "differs from");
  return failed(std::string(left_text) + ' ' + relation + ' ' + right_text +
                "\n  left: " + show(left) + "\n right: " + show(right));
}

}  // namespace

// The narrow and wide overloads both forward to the one template.
bool c_strings(bool equal, bool ignore_case, const char* left_text, const char* right_text,
               const char* left, const char* right) {
  return strings(equal, ignore_case, left_text, right_text, left, right);
}
bool c_strings(bool equal, bool ignore_case, const char* left_text, const char* right_text,
               const wchar_t* left, const wchar_t* right) {
  return strings(equal, ignore_case, left_text, right_text, left, right);
}

namespace {

// Maps each float's bits onto an unsigned line whose order follows numeric order. Negatives become
// their two's-complement negation and non-negatives get the sign bit set, so -0.0 and +0.0 both
// land on the sign bit and are 0 apart. The difference then counts the representable values
// between the two.
template <class Unsigned, class Float>
std::uint64_t ulps_apart(Float left, Float right) {
  constexpr Unsigned sign = Unsigned{1} << (sizeof(Unsigned) * 8 - 1);
  const auto biased = [](Float value) {
    Unsigned bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & sign) != 0 ? ~bits + 1 : sign | bits;
  };
  const Unsigned a = biased(left);
  const Unsigned b = biased(right);
  return a >= b ? a - b : b - a;
}

// 17 significant digits, so distinct doubles never print alike.
std::string number(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

}  // namespace

// Within 4 units in the last place, as GoogleTest's FLOAT_EQ and DOUBLE_EQ.
bool floating_eq(const char* left_text, const char* right_text, double left, double right,
                 int as_float) {
  // A NaN on either side is never equal.
  bool equal = false;
  if (!std::isnan(left) && !std::isnan(right)) {
    // A nonzero as_float narrows both values to float first and counts float steps instead of
    // double steps.
    equal = as_float != 0 ? ulps_apart<std::uint32_t>(static_cast<float>(left),
                                                      static_cast<float>(right)) <= 4
                          : ulps_apart<std::uint64_t>(left, right) <= 4;
  }
  if (equal) return true;
  return failed(std::string(left_text) + " is about " + right_text + "\n  left: " + number(left) +
                "\n right: " + number(right));
}

// A NaN makes the comparison false, so it fails like any difference beyond the tolerance.
bool near(const char* left_text, const char* right_text, const char* tolerance_text, double left,
          double right, double tolerance) {
  if (std::fabs(left - right) <= tolerance) return true;
  return failed("|" + std::string(left_text) + " - " + right_text + "| <= " + tolerance_text +
                "\n  left: " + number(left) + "\n right: " + number(right) +
                "\n  difference: " + number(std::fabs(left - right)));
}

// The first element of texts holds the arguments as written. It is split at commas outside
// ()<>[]{} nesting, and the leading spaces of each piece are dropped, so "x, g(y, z)" gives x and
// g(y, z). Values beyond the names found are labelled "argument".
bool predicate_failed(const char* call, std::initializer_list<const char*> texts,
                      std::initializer_list<std::string> values) {
  std::string text = std::string(call) + " is false";
  std::string names = *texts.begin();
  std::vector<std::string> split;
  int depth = 0;
  std::string current;
  for (const char c : names) {
    if (c == ',' && depth == 0) {
      split.push_back(current);
      current.clear();
      continue;
    }
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == '>' || c == ']' || c == '}') --depth;
    if (!(current.empty() && c == ' ')) current += c;
  }
  split.push_back(current);
  std::size_t index = 0;
  for (const std::string& value : values) {
    text += "\n  " + (index < split.size() ? split[index] : std::string("argument")) + ": " + value;
    ++index;
  }
  return failed(std::move(text));
}

bool assertion(const AssertionResult& result, const char* text, const char* expected) {
  if (result) return true;
  return failed(std::string(text) + " is " + expected + "\n" + result.message());
}

// how selects the wording. 0 is another type thrown, 1 and 4 are nothing thrown when any throw was
// awaited, and 2 is a throw where none was allowed. Any other value means the expected type was
// awaited and nothing was thrown.
bool throws_failed(const char* statement, const char* expected, int how) {
  switch (how) {
    case 0:
      return failed(std::string(statement) + " throws " + expected + "; it throws another type");
    case 1:
    case 4: return failed(std::string(statement) + " throws; it throws nothing");
    case 2: return failed(std::string(statement) + " throws nothing; it throws");
    default: return failed(std::string(statement) + " throws " + expected + "; it throws nothing");
  }
}

// Anything but a normal exit with status 0 counts as a death, including a signal.
bool DiedAnyWay::operator()(int status) const {
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs statement in a forked child whose standard error goes into a pipe, and collects everything
// the child writes. After the child ends, judge rules on its wait status, and a non-empty pattern
// must then match somewhere in that output as a POSIX extended regex.
bool death(void (*statement)(void*), void* context, const char* statement_text,
           bool (*judge)(void*, int), void* judge_context, const char* pattern) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return failed("death test: no pipe");
  // Flushes stdio first, so output still buffered is not written twice, once by each process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return failed("death test: fork failed");
  if (child == 0) {
    // In the child the runner is left first. The pipe's write end then becomes fd 2 and its
    // original descriptor is closed.
    vorn_test::leave_run_in_forked_child();
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[1]);
#if defined(__cpp_exceptions)
    try {
      statement(context);
    } catch (...) {
      std::_Exit(2);  // a statement that throws does not die
    }
#else
    statement(context);
#endif
    // A statement that returns exits with 0, which DiedAnyWay treats as not dying. _Exit skips the
    // atexit handlers and stdio flushing inherited from the parent.
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  std::string err;
  char buffer[4096];
  // Reads until end of file, which arrives once the child's write end closes. The parent closed
  // its own copy just above; otherwise read would never see end of file.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  // Retries waitpid only when it was interrupted by a signal.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const bool returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::string how;
  if (WIFEXITED(status)) {
    how = "exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    how = "was killed by signal " + std::to_string(WTERMSIG(status));
  }
  (void)returned;
  if (!judge(judge_context, status)) {
    return failed(std::string(statement_text) + " dies as expected; it " + how +
                  "\n  stderr: " + err);
  }
  bool matches = true;
#if defined(__cpp_exceptions)
  try {
    // A null or empty pattern accepts any output, and a malformed one becomes a test failure
    // instead of an escaping exception.
    matches = pattern == nullptr || *pattern == '\0' ||
              std::regex_search(err, std::regex(pattern, std::regex::extended));
  } catch (const std::regex_error&) {
    return failed(std::string("death test: bad pattern ") + pattern);
  }
#else
  // Without exceptions a bad pattern ends the process in std::regex.
  matches = pattern == nullptr || *pattern == '\0' ||
            std::regex_search(err, std::regex(pattern, std::regex::extended));
#endif
  if (!matches) {
    return failed(std::string(statement_text) + " dies with standard error matching \"" + pattern +
                  "\"\n  stderr: " + err);
  }
  return true;
}

// Keeps, in stored order, the non-null parameterized tests of one fixture; a null begin yields
// none.
std::vector<const ParamTest*> param_tests(const ParamTest* const* begin,
                                          const ParamTest* const* end, const void* fixture_id) {
  std::vector<const ParamTest*> tests;
  if (begin == nullptr) return tests;
  for (auto at = begin; at < end; ++at) {
    if (*at != nullptr && (*at)->fixture_id == fixture_id) tests.push_back(*at);
  }
  return tests;
}

// Non-empty, and made only of characters std::isalnum accepts plus underscores.
bool valid_param_name(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// Prefix "My", suite "S", index 2 and name "T" give "My/S/2.T"; an empty prefix drops "My/".
std::string typed_label(const char* prefix, const char* suite, std::size_t index,
                        const char* name) {
  std::string label = *prefix == '\0' ? std::string() : std::string(prefix) + "/";
  return label + suite + "/" + std::to_string(index) + "." + name;
}

namespace {

// Owned, as GoogleTest owns them.
std::vector<std::unique_ptr<Environment>>& environments() {
  // A function-local static, so the vector exists before any registration made during static
  // initialisation.
  static std::vector<std::unique_ptr<Environment>> registered;
  return registered;
}

}  // namespace

// Runs every registered test through vorn_test and returns 0 whatever the outcome.
int run_all_tests() {
  vorn_test::test_main_registered();
  return 0;
}

}  // namespace internal

bool ExitedWithCode::operator()(int status) const {
  return WIFEXITED(status) && WEXITSTATUS(status) == code_;
}
bool KilledBySignal::operator()(int status) const {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_;
}

// Each fixture construction clears the per-thread flags, so a test never sees the previous test's
// failure or skip.
Test::Test() {
  internal::TestState& state = internal::test_state();
  state.fatal = state.nonfatal = state.skipped = false;
}
Test::~Test() = default;

// A fatal failure in SetUp skips the body; TearDown runs in any case.
void Test::set_up() {
  SetUp();
#if defined(__cpp_exceptions)
  if (HasFatalFailure()) throw vorn_test::CheckFailure{"set-up failed", {}, {}, true};
#else
  if (HasFatalFailure()) vorn_test::fail("set-up failed");
#endif
}
void Test::tear_down() { TearDown(); }

Environment::~Environment() = default;

// Takes ownership: the vector's unique_ptr deletes the environment, so callers pass a heap object
// and must not delete it. The same pointer is returned.
Environment* AddGlobalTestEnvironment(Environment* environment) {
  internal::environments().emplace_back(environment);
  return environment;
}

// Forwards the arguments to vorn_test::start; the form without arguments does nothing.
void InitGoogleTest(int* argc, char** argv) { vorn_test::start(*argc, argv); }
void InitGoogleTest() {}

}  // namespace testing

// Sets up the environments in registration order around the whole run.
VORN_TEST_SETUP(gtest_environments_set_up) {
  for (const auto& environment : testing::internal::environments()) environment->SetUp();
}

// Tears them down in reverse, so the last one set up is the first torn down.
VORN_TEST_TEARDOWN(gtest_environments_tear_down) {
  auto& all = testing::internal::environments();
  for (auto at = all.rbegin(); at != all.rend(); ++at) (*at)->TearDown();
}
