/*
 * Turns each finished test into one log line, a status word followed by the test name, and keeps
 * only the first write error, so later writes are still tried but cannot hide it.
 */
#include "report/log_lines.hpp"

#include <string>

namespace vorn_test::detail {

void LogLines::test_finished(const TestFinished& event) {
  const TestResult& result = event.record;
  std::string line;
  switch (result.status) {
    case Status::passed: line = "ok "; break;
    case Status::failed: line = "failed "; break;
    case Status::ignored:
      // With a message the line reads, for example, "ignored: slow net::retry".
      line = result.message.empty() ? "ignored " : "ignored: " + result.message + " ";
      break;
  }
  line += result.entry->name;
  if (auto logged = log_.write_line(line); !logged && error_ == 0) error_ = logged.error();
}

}  // namespace vorn_test::detail
