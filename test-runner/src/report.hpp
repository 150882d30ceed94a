// What a report format is told during a run.
#pragma once

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// A duration in seconds with the given number of decimals, e.g. "0.002".
// The same in every locale.
inline std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char text[48];
  const auto end =
      std::to_chars(text, text + sizeof text, std::chrono::duration<double>(duration).count(),
                    std::chars_format::fixed, decimals);
  return {text, end.ptr};
}

enum class Status : std::uint8_t { passed, failed, ignored };

struct TestResult {
  const TestEntry* entry = nullptr;
  Status status = Status::passed;
  std::string output;   // captured, valid UTF-8
  std::string message;  // the failure message, or the ignore reason
  std::chrono::nanoseconds duration{};
  bool over_warn_limit = false;  // with --ensure-time
};

struct Tallies {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::vector<TestResult> failures;   // in order of completion
  std::vector<TestResult> successes;  // kept only with --show-output
};

struct RunStart {
  std::size_t test_count = 0;
  std::size_t filtered_out = 0;
  std::optional<std::uint64_t> shuffle_seed;
};

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void run_started(const RunStart& start) = 0;
  // Before a test starts (also an ignored one), in start order.
  virtual void test_started(const TestEntry& entry) = 0;
  virtual void test_finished(const TestResult& result) = 0;
  virtual void test_running_long(const TestEntry& entry, unsigned seconds) = 0;
  virtual void run_finished(const Tallies& tallies, std::chrono::nanoseconds elapsed) = 0;
};

}  // namespace vorn_test::detail
