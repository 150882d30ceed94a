// A listener registered as a test is: one timeline line per finished test
// (its lane, its start and duration from the run's start, its attempts),
// then a line per failure from the structured record, on standard error.
#include <chrono>
#include <cstdio>
#include <string>

#include "vorn_test/listener.hpp"

namespace example {

class Timeline final : public vorn_test::Listener {
 public:
  void run_started(const vorn_test::RunStarted& event) override {
    start_ = event.at;
    std::fprintf(stderr, "timeline: %zu tests\n", event.test_count);
  }

  void test_finished(const vorn_test::TestFinished& event) override {
    const vorn_test::TestRecord& record = event.record;
    const std::string lane = record.lane ? std::to_string(*record.lane) : "-";
    std::fprintf(stderr, "timeline: %s lane %s at +%lldus for %lldus, %u attempt(s), %s\n",
                 std::string(record.entry->name).c_str(), lane.c_str(),
                 micros(record.start - start_), micros(record.duration), record.attempts,
                 status_word(record.status));
    for (const vorn_test::Failure& failure : record.failures) {
      std::fprintf(stderr, "timeline:   %s:%u: `%s` left %s right %s\n", failure.file.c_str(),
                   failure.line, failure.expression.c_str(), failure.left.c_str(),
                   failure.right.c_str());
    }
  }

  void run_finished(const vorn_test::RunFinished& event) override {
    std::fprintf(stderr, "timeline: %zu passed, %zu failed in %lldus\n", event.tallies.passed,
                 event.tallies.failed, micros(event.elapsed));
  }

 private:
  static long long micros(std::chrono::nanoseconds duration) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
  }

  static const char* status_word(vorn_test::TestStatus status) {
    switch (status) {
      case vorn_test::TestStatus::passed: return "passed";
      case vorn_test::TestStatus::failed: return "failed";
      case vorn_test::TestStatus::ignored: return "ignored";
    }
    return "?";
  }

  vorn_test::EventClock::time_point start_{};
};

VORN_TEST_LISTENER(timeline, Timeline);

}  // namespace example
