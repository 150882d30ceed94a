// Failed checks: the failure thrown on the test's thread.
#include "vorn_test/check.hpp"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "process_runtime.hpp"

namespace vorn_test {
namespace {

// Returns an empty string when backtraces are disabled; otherwise one numbered line per frame, at
// most 64 frames, with "?" for each frame when symbol lookup fails.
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

}  // namespace

// Records the failure with the runtime before throwing, so the note exists even if the
// CheckFailure is caught by the test.
void fail(std::string message, std::source_location location) {
  detail::note_check_thrown(message, location);
  throw CheckFailure{std::move(message), location, capture_backtrace()};
}

namespace detail {

void fail_equality(const std::string& left, const std::string& right,
                   std::source_location location) {
  // With left "1" and right "2" the message is "check failed: left == right", then "  left: 1" and
  // " right: 2" on their own lines.
  fail("check failed: left == right\n  left: " + left + "\n right: " + right, location);
}

}  // namespace detail
}  // namespace vorn_test
