// Failed checks: the failure thrown on the test's thread, and its messages.
#include "vorn_test/check.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/debugger.hpp"
#include "platform/process_runtime.hpp"
#include "run/terminate_reason.hpp"

namespace vorn_test {
namespace {

std::string capture_backtrace() {
  if (!detail::backtrace_enabled()) return {};
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                       &std::free);
  std::string out = "stack backtrace:\n";
  for (int i = 0; i < count; ++i) {
    out += "  " + std::to_string(i) + ": ";
    out += symbols ? symbols.get()[i] : "?";
    out += '\n';
  }
  return out;
}

constexpr char hex_digits[] = "0123456789abcdef";

// The escape of c inside quotes, or c itself.
void append_escaped(std::string& out, char c, char quote) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\0': out += "\\0"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (c == quote) {
    out += '\\';
    out += c;
  } else if (byte < 0x20 || byte == 0x7f) {
    out += "\\x";
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xf];
  } else {
    out += c;
  }
}

template <class T>
std::string shortest_form(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

void fail(std::string message, std::source_location location) {
  detail::break_if_traced();
  detail::note_check_thrown(message, location);
  throw CheckFailure{std::move(message), location, capture_backtrace()};
}

namespace detail {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) append_escaped(out, c, '"');
  return out + '"';
}

std::string quoted_char(char c) {
  std::string out = "'";
  append_escaped(out, c, '\'');
  return out + '\'';
}

std::string shortest(double value) { return shortest_form(value); }
std::string shortest(float value) { return shortest_form(value); }
std::string shortest(long double value) { return shortest_form(value); }

std::string hex_dump(const void* object, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(object);
  std::string out = std::to_string(size) + " bytes: [";
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0) out += ' ';
    out += hex_digits[bytes[i] >> 4];
    out += hex_digits[bytes[i] & 0xf];
  }
  return out + "]";
}

std::string describe_current_exception() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "no exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return "threw " + type_name(typeid(error)) + ": " + quoted(error.what());
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return "threw " + (type != nullptr ? type_name(*type) : std::string("an unknown type"));
  }
}

void fail_equality(const std::string& left, const std::string& right,
                   std::source_location location) {
  fail("check failed: left == right\n  left: " + left + "\n right: " + right, location);
}

void fail_comparison(std::string_view relation, const std::string& left, const std::string& right,
                     std::source_location location) {
  fail("check failed: left " + std::string(relation) + " right\n  left: " + left +
           "\n right: " + right,
       location);
}

void fail_near(const std::string& left, const std::string& right, const std::string& tolerance,
               std::source_location location) {
  fail("check failed: |left - right| <= tolerance\n  left: " + left + "\n right: " + right +
           "\n tolerance: " + tolerance,
       location);
}

void fail_throws(const std::type_info& expected, std::string_view what,
                 std::source_location location) {
  fail("check failed: expected an exception of type " + type_name(expected) + ", but " +
           std::string(what),
       location);
}

void fail_nothrow(std::source_location location) {
  fail("check failed: expected no exception, but it " + describe_current_exception(), location);
}

}  // namespace detail
}  // namespace vorn_test
