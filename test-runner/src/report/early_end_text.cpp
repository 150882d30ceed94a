/*
 * Words what the reports say of tests when the process ends early. With a signal number the text
 * names the signal; without one it names the thread that ended the run.
 */
#include "report/early_end_text.hpp"

namespace vorn_test::detail {
namespace {

std::string ended_by(const ProcessEnd& end) {
  return "(thread '" + std::string(end.thread) + "' ended it)";
}

}  // namespace

std::string running_test_message(const ProcessEnd& end) {
  if (end.signal != 0) {
    return "interrupted: the run got " + std::string(signal_name(end.signal)) +
           " while this test ran";
  }
  return "the process ended while this test ran " + ended_by(end);
}

std::string not_started_message(const ProcessEnd& end) {
  if (end.signal != 0) {
    return "not run: the run got " + std::string(signal_name(end.signal)) +
           " before this test started";
  }
  return "not run: the process ended before this test started " + ended_by(end);
}

// Branches on the same test as both messages, so a report's kind and its text always agree.
std::string_view running_test_kind(const ProcessEnd& end) noexcept {
  return end.signal != 0 ? "interrupted" : "process_ended";
}

}  // namespace vorn_test::detail
