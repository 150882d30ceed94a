// Failed checks: the one path every failure takes, the context shown with
// it, and the messages of each kind of check.
#include "vorn_test/check.hpp"

#include <cxxabi.h>
#include <pthread.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/debugger.hpp"
#include "platform/process_runtime.hpp"
#include "platform/runtime_anchor.hpp"
#include "platform/stack_trace.hpp"
#include "run/escape.hpp"
#include "run/failure_report.hpp"
#include "run/held_exceptions.hpp"
#include "run/running_tests.hpp"
#include "run/sections.hpp"
#include "run/terminate_reason.hpp"
#include "vorn_test/events.hpp"

namespace vorn_test {
namespace {

// A Text's pointer and length viewed without copying.
std::string_view view(detail::Text text) { return {text.chars, text.length}; }

std::string capture_backtrace() {
  // Empty when backtraces are off, so the failure carries no trace.
  return detail::backtrace_enabled() ? detail::stack_trace() : std::string();
}

// The traces and captures in scope on this thread, outermost first.
thread_local std::vector<std::string> context;

std::string escaped(std::string_view text) {
  std::string out;
  detail::append_escaped(out, text, '\0');
  return out;
}

// The printer's text is copied out before the printer goes away.
std::string shown_text(detail::Shown value) {
  detail::Printer printer;
  value.show(printer, value.value);
  return std::string(view(printer.text()));
}

// Demangles through the C++ ABI; when that fails, status is non-zero or the pointer null, and the
// mangled name is returned instead. The buffer is released with free.
[[maybe_unused]] std::string type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The type argument E as detail::type_signature<E> spells it.
std::string type_argument(std::string_view signature) {
  // E.g. "void f() [with T = Foo]" gives "Foo": the text after "T = " up to the last ';' or ']'.
  // Without "T = " the whole signature is returned.
  const std::size_t start = signature.find("T = ");
  if (start == std::string_view::npos) return std::string(signature);
  std::string_view rest = signature.substr(start + 4);
  const std::size_t end = rest.find_last_of(";]");
  return std::string(rest.substr(0, end));
}

}  // namespace

namespace detail {

// Rethrows the current exception to catch it by type: a std::exception gives its dynamic type and
// its what() as shown; anything else its ABI type name, or "an unknown type". Without exceptions
// or RTTI, and outside a handler, the answer is "no exception".
std::string describe_current_exception() {
#if !defined(__cpp_exceptions) || !defined(__cpp_rtti)
  return "no exception";
#else
  const std::exception_ptr current = std::current_exception();
  if (!current) return "no exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return "threw " + type_name(typeid(error)) + ": " + shown_text(detail::shown(error.what()));
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return "threw " + (type != nullptr ? type_name(*type) : std::string("an unknown type"));
  }
#endif
}

namespace {

// The message of the exception being handled: what() of a std::exception,
// the text of a thrown string or string literal.
std::optional<std::string> current_exception_message() {
#if !defined(__cpp_exceptions)
  return std::nullopt;
#else
  try {
    // A bare rethrow outside a handler calls std::terminate, so this must only be called while an
    // exception is being handled.
    throw;
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    // A null char pointer yields no message.
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
#endif
}

}  // namespace

}  // namespace detail

namespace {

// In a handler: a failed check or a skip goes on as it is.
void rethrow_check_or_skip() {
#if defined(__cpp_exceptions)
  // Every other exception is caught and dropped here, so the function returns and its caller
  // describes it. Without exceptions it does nothing.
  try {
    throw;
  } catch (const CheckFailure&) {
    throw;
  } catch (const detail::Skipped&) {
    throw;
  } catch (...) {  // anything else is judged by the caller
  }
#endif
}

const char* relation_text(detail::Relation relation) {
  // Spelled as in C++; "?" only for a value outside the enumerators.
  switch (relation) {
    case detail::Relation::eq: return "==";
    case detail::Relation::ne: return "!=";
    case detail::Relation::lt: return "<";
    case detail::Relation::le: return "<=";
    case detail::Relation::gt: return ">";
    case detail::Relation::ge: return ">=";
  }
  return "?";
}

std::string or_default(detail::Text text, const char* fallback) {
  // E.g. fail_relation with empty texts on both sides writes "left == right".
  return text.empty() ? std::string(fallback) : std::string(view(text));
}

// A comparison's failure: its two values as shown, and their lines.
Failure compared(std::string head, detail::Shown left, detail::Shown right) {
  // E.g. head "check failed: a == b" with values 1 and 2 gives the head, "  left: 1" and " right:
  // 2"; the padding lines up the colons.
  Failure failure{.left = shown_text(left), .right = shown_text(right)};
  failure.message = std::move(head) + "\n  left: " + failure.left + "\n right: " + failure.right;
  return failure;
}

// Every failure: recorded in the running test and reported where it
// failed; a fatal one, or any outside a test, stops by throwing.
void fail_at(bool fatal, Failure failure, std::source_location location) {
  detail::break_if_traced();
  failure.kind = FailureKind::check;
  failure.file = location.file_name();
  failure.line = location.line();
  failure.column = location.column();
  failure.section_path = detail::section_path();
  // Copied, since the trace and capture lines are popped as their scopes end.
  failure.context = context;
  failure.backtrace = capture_backtrace();
  // Message and backtrace are copied before failure is moved into the test's record, because the
  // report and the throw still need them.
  std::string message = failure.text();
  std::string backtrace = failure.backtrace;
  const auto& test = detail::current_test();
  if (test) {
    detail::report_check_failure(test->name(), message, location, backtrace);
    test->record_check_failure(std::move(failure));
    // Inside a test, a non-fatal failure returns here after being reported and recorded, and the
    // test goes on.
    if (!fatal) return;
  }
#if defined(__cpp_exceptions)
  detail::note_check_thrown(message, location);
  // The last field says whether a test was running, which is exactly when the failure was already
  // recorded above.
  throw CheckFailure{std::move(message), location, std::move(backtrace), test != nullptr};
#else
  // Without exceptions end_on_failed_check gets the same message, location and trace in place of
  // the throw.
  detail::end_on_failed_check(message, location, backtrace, test != nullptr);
#endif
}

}  // namespace

void fail(detail::Text message, std::source_location location) {
  fail_at(true, {.message = std::string(view(message))}, location);
  std::abort();  // fail_at throws when fatal
}

void skip(detail::Text reason) {
#if defined(__cpp_exceptions)
  // The reason is escaped before it travels with Skipped.
  throw detail::Skipped{escaped(view(reason))};
#else
  // Nothing unwinds: the test's thread ends, and its end is judged a skip.
  if (const auto& test = detail::current_test(); test && test->on_test_thread()) {
    test->record_skip(escaped(view(reason)));
    pthread_exit(nullptr);
  }
  // Off the test's thread, or outside any test, a skip cannot end a thread, so it is handled as a
  // failed check whose message says exceptions are needed.
  detail::end_on_failed_check(
      "vorn_test::skip needs a build with exceptions: " + escaped(view(reason)),
      std::source_location::current(), {}, false);
#endif
}

ScopedTrace::ScopedTrace(detail::Text message, std::source_location location) {
  // E.g. "trace: a.cpp:12: opening file". Pushed here and popped by the destructor, so traces must
  // nest for the stack to match its scopes.
  context.push_back("trace: " + std::string(location.file_name()) + ':' +
                    std::to_string(location.line()) + ": " + escaped(view(message)));
}

ScopedTrace::~ScopedTrace() { context.pop_back(); }

namespace detail {

ScopedCapture::ScopedCapture(Text expression, Shown value) {
  // E.g. a capture of x holding 5 adds "capture: x = 5" for as long as it is in scope.
  context.push_back("capture: " + std::string(view(expression)) + " = " + shown_text(value));
}

ScopedCapture::~ScopedCapture() { context.pop_back(); }

void fail_condition(bool fatal, Text what, std::source_location location) {
  fail_at(fatal,
          {.expression = std::string(view(what)),
           .message = "check failed: " + std::string(view(what))},
          location);
}

void fail_relation(bool fatal, Relation relation, Text left_text, Text right_text, Shown left,
                   Shown right, std::source_location location) {
  // Empty source text is replaced, e.g. Relation::lt with texts "a" and "" gives "a < right".
  const std::string expression = or_default(left_text, "left") + ' ' + relation_text(relation) +
                                 ' ' + or_default(right_text, "right");
  Failure failure = compared("check failed: " + expression, left, right);
  failure.expression = expression;
  fail_at(fatal, std::move(failure), location);
}

void fail_compared(bool fatal, Text expression, Shown left, Shown right,
                   std::source_location location) {
  Failure failure = compared("check failed: " + std::string(view(expression)), left, right);
  failure.expression = std::string(view(expression));
  fail_at(fatal, std::move(failure), location);
}

void fail_near(bool fatal, Shown left, Shown right, Shown tolerance,
               std::source_location location) {
  Failure failure = compared("check failed: |left - right| <= tolerance", left, right);
  failure.expression = "|left - right| <= tolerance";
  // The tolerance becomes a fourth line after the two values.
  failure.message += "\n tolerance: " + shown_text(tolerance);
  fail_at(fatal, std::move(failure), location);
}

void fail_near_relative(bool fatal, Shown left, Shown right, double fraction,
                        std::source_location location) {
  Failure failure =
      compared("check failed: |left - right| <= fraction * max(|left|, |right|)", left, right);
  failure.expression = "|left - right| <= fraction * max(|left|, |right|)";
  // The fraction becomes a fourth line after the two values.
  failure.message += "\n fraction: " + shown_text(shown(fraction));
  fail_at(fatal, std::move(failure), location);
}

void fail_near_ulps(bool fatal, Shown left, Shown right, unsigned long long count,
                    unsigned long long distance, std::source_location location) {
  // ulp_distance returns the maximum for a NaN, so that value is reported as unordered rather than
  // as a count.
  const std::string apart = distance == std::numeric_limits<unsigned long long>::max()
                                ? std::string("unordered (NaN)")
                                : std::to_string(distance) + " ULP";
  Failure failure = compared(
      "check failed: left and right within " + std::to_string(count) + " ULP", left, right);
  failure.expression = "left and right within " + std::to_string(count) + " ULP";
  failure.message += "\n apart: " + apart;
  fail_at(fatal, std::move(failure), location);
}

void fail_predicate(bool fatal, Text expression, Text description, Shown value,
                    std::source_location location) {
  // E.g. expression "v" and description "is empty" give "check failed: v is empty" followed by a
  // line with the value.
  const std::string predicate = or_default(expression, "value") + ' ' + escaped(view(description));
  fail_at(fatal,
          {.expression = predicate,
           .left = shown_text(value),
           .message = "check failed: " + predicate + "\n  value: " + shown_text(value)},
          location);
}

void fail_throws(bool fatal, const char* type_signature, bool thrown,
                 std::source_location location) {
  // If something was thrown, a failed check or skip inside the expression propagates instead of
  // being taken for a wrong exception type; otherwise the message names the expected type and what
  // actually happened.
  if (thrown) rethrow_check_or_skip();
  fail_at(
      fatal,
      {.message = "check failed: expected an exception of type " + type_argument(type_signature) +
                  ", but " + (thrown ? describe_current_exception() : "nothing was thrown")},
      location);
}

void fail_nothrow(bool fatal, std::source_location location) {
  // Must run inside a handler, since both this call and describe_current_exception look at the
  // exception being handled.
  rethrow_check_or_skip();
  fail_at(
      fatal,
      {.message = "check failed: expected no exception, but it " + describe_current_exception()},
      location);
}

void judge_thrown(bool fatal, bool thrown, std::source_location location) {
  // Any thrown exception passes, except a failed check or skip, which propagate.
  if (thrown) return rethrow_check_or_skip();
  fail_at(fatal, {.message = "check failed: expected an exception, but nothing was thrown"},
          location);
}

void judge_thrown_message(bool fatal, Text message, bool thrown, std::source_location location) {
  const std::string_view wanted = view(message);
  const std::string expected = shown_text(shown(wanted));
  if (!thrown) {
    return fail_at(fatal,
                   {.message = "check failed: expected an exception with message " + expected +
                               ", but nothing was thrown"},
                   location);
  }
  rethrow_check_or_skip();
  // Passes only when the message equals the wanted text exactly; an exception without a readable
  // message, such as a thrown int, fails here.
  const std::optional<std::string> got = current_exception_message();
  if (got && *got == wanted) return;
  fail_at(fatal,
          {.message = "check failed: expected an exception with message " + expected + ", but it " +
                      describe_current_exception()},
          location);
}

namespace {
// Per thread; each exception_ptr keeps its exception object alive until the vector is cleared.
thread_local std::vector<std::exception_ptr> held_exceptions;
}  // namespace

// Outside a handler current_exception is null, and a null pointer is held.
void hold_current_exception() { held_exceptions.push_back(std::current_exception()); }

void release_held_exceptions() noexcept { held_exceptions.clear(); }

void fail_error(Shown error, std::source_location location) {
  // Always fatal: the test does not go on past a call that had to succeed.
  fail_at(true, {.message = "call had to succeed but returned an error: " + shown_text(error)},
          location);
}

bool within_relative(double left, double right, double fraction) {
  // Equal values pass first, which covers equal infinities whose difference would be NaN. E.g. 100
  // and 101 with fraction 0.01 give 1 <= 1.01, a pass. A NaN on either side fails, because every
  // comparison with NaN is false.
  if (left == right) return true;
  const double larger = std::max(left < 0 ? -left : left, right < 0 ? -right : right);
  const double difference = left > right ? left - right : right - left;
  return difference <= fraction * larger;
}

namespace {

// Floating-point values as integers in the order of the values they encode.
template <class Unsigned, class Float>
unsigned long long ordered_distance(Float left, Float right) {
  // Only NaN is unequal to itself; it gets the maximum distance.
  if (left != left || right != right) return std::numeric_limits<unsigned long long>::max();
  constexpr Unsigned sign = Unsigned{1} << (sizeof(Unsigned) * 8 - 1);
  const auto ordered = [](Float value) {
    const auto bits = std::bit_cast<Unsigned>(value);
    // Maps sign-magnitude bits onto one increasing unsigned scale: negatives fall below sign,
    // mirrored, positives above it. Both zeros map to sign, so +0 and -0 are 0 apart, and adjacent
    // floats differ by 1.
    return (bits & sign) != 0 ? sign - (bits & ~sign) : sign + bits;
  };
  const Unsigned a = ordered(left);
  const Unsigned b = ordered(right);
  // Larger minus smaller, so the unsigned subtraction never wraps.
  return a > b ? a - b : b - a;
}

}  // namespace

unsigned long long ulp_distance(double left, double right) {
  // The integer has the double's width, as bit_cast requires.
  return ordered_distance<std::uint64_t>(left, right);
}

unsigned long long ulp_distance(float left, float right) {
  // The integer has the float's width, as bit_cast requires.
  return ordered_distance<std::uint32_t>(left, right);
}

}  // namespace detail
}  // namespace vorn_test

VORN_TEST_RUNTIME_ANCHOR(checks);
