// The run as a stream of typed events, the record of each test they carry,
// and the Listener that is told them. Every output of the runner is such a
// listener, as a project's own are (registered with vorn_test/listener.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_test/export.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test {

// The clock of every time point below: the start and end of a test are
// taken on it by the thread that runs the test (or waits for its process).
using EventClock = std::chrono::steady_clock;

enum class TestStatus : std::uint8_t { passed, failed, ignored };

// What failed.
enum class FailureKind : std::uint8_t {
  check,             // a failed check
  exception,         // an uncaught exception
  outcome,           // the entry returned a failed Outcome
  thread,            // a thread that the test started failed
  ended_thread,      // the test ended its own thread
  expected_failure,  // the test did not fail as it was expected to
  critical_time,     // --ensure-time: over the critical limit
  process,           // process mode: how the test's process ended
};

// One failure of a test. The text of a report is rendered from it (text()).
struct Failure {
  FailureKind kind = FailureKind::check;
  std::string file = {};  // where it failed; empty when no place is known
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string expression = {};  // the check's expression, as written
  std::string left = {};        // the values as shown, for a comparison
  std::string right = {};
  std::string message = {};               // the head of the report, with its value lines
  std::vector<std::string> context = {};  // traces and captures in scope, outermost first
  std::string section_path = {};          // the sections of the failing pass, "a / b"
  std::string backtrace = {};             // with VORN_BACKTRACE

  // The failure as reports show it: message, section line, context lines.
  [[nodiscard]] std::string text() const {
    std::string out = message;
    if (!section_path.empty()) out += "\nsection: " + section_path;
    for (const std::string& line_text : context) out += "\n  " + line_text;
    return out;
  }
};

// The complete record of one finished test.
struct TestRecord {
  const TestEntry* entry = nullptr;
  TestStatus status = TestStatus::passed;  // the verdict, settled once by the run
  std::string output = {};                 // captured, valid UTF-8
  std::string message = {};                // the failure message, or the ignore reason
  EventClock::time_point start{};          // on the thread that ran (or waited for) it
  EventClock::time_point end{};
  std::chrono::nanoseconds duration{};   // end - start
  std::optional<std::size_t> lane = {};  // the scheduler's slot; none: the runner's thread
  long pid = 0;                          // the process that ran it
  unsigned attempts = 0;                 // 0 for a test that never ran (ignored)
  std::vector<Failure> failures = {};    // in the order they happened
  bool over_warn_limit = false;          // with --ensure-time
};

struct SelectedTest {
  const TestEntry* entry = nullptr;
  bool ignored = false;  // after --ignored / --include-ignored
};

// Why a test that --fail-fast kept from starting has no result.
inline constexpr std::string_view not_run_reason =
    "not run: --fail-fast stopped the run after a failure";

struct Tallies {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::vector<TestRecord> failures = {};       // in order of completion
  std::vector<TestRecord> successes = {};      // kept only with --show-output
  std::vector<const TestEntry*> not_run = {};  // never started
};

struct RunStarted {
  std::size_t test_count = 0;
  std::size_t filtered_out = 0;
  std::optional<std::uint64_t> shuffle_seed = {};
  std::span<const SelectedTest> tests = {};  // in table order
  EventClock::time_point at{};
  std::chrono::system_clock::time_point wall_clock{};
};

// Told before a test starts (an ignored one too), in start order.
struct TestStarted {
  const TestEntry* entry = nullptr;
  std::optional<std::size_t> lane = {};  // none: ignored, or run on the runner's thread
  EventClock::time_point at{};           // when the scheduler started it
};

// One run of a test's body, with its verdict; a test finishes after its
// last attempt.
struct AttemptFinished {
  const TestRecord& record;
  unsigned attempt = 1;
};

struct TestFinished {
  const TestRecord& record;
};

struct TestRunningLong {
  const TestEntry* entry = nullptr;
  unsigned seconds = 0;
  EventClock::time_point at{};
};

// A selected test that never started: the run stopped first.
struct TestNotRun {
  const TestEntry* entry = nullptr;
  std::string_view reason = {};
};

// The process ends before the run finished: interrupted by a termination
// request (signal set), or aborted by a test (a fault, abort, terminate).
struct RunEndedEarly {
  std::string_view thread = {};  // the thread that ended it, or took the signal
  int signal = 0;                // SIGTERM or SIGINT, else 0
};

struct RunFinished {
  const Tallies& tallies;
  std::chrono::nanoseconds elapsed{};
  EventClock::time_point at{};
};

// Every hook does nothing unless overridden. All but run_ended_early are
// called on the runner's own thread, one at a time; what they are given
// lives only for the call.
class VORN_TEST_EXPORT Listener {
 public:
  Listener() = default;
  virtual ~Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  virtual void run_started(const RunStarted&) {}
  virtual void test_started(const TestStarted&) {}
  virtual void attempt_finished(const AttemptFinished&) {}
  virtual void test_finished(const TestFinished&) {}
  virtual void test_running_long(const TestRunningLong&) {}
  virtual void test_not_run(const TestNotRun&) {}
  virtual void run_finished(const RunFinished&) {}
  // On the thread that ends the process, after the reports are completed;
  // the other hooks may be running on another thread.
  virtual void run_ended_early(const RunEndedEarly&) noexcept {}
};

}  // namespace vorn_test
