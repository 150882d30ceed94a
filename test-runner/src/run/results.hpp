// What a run produces: each test's result and the run's tallies.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// Why a test that --fail-fast kept from starting has no result.
inline constexpr std::string_view not_run_reason =
    "not run: --fail-fast stopped the run after a failure";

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
  std::vector<TestResult> failures;       // in order of completion
  std::vector<TestResult> successes;      // kept only with --show-output
  std::vector<const TestEntry*> not_run;  // never started: --fail-fast stopped the run
};

}  // namespace vorn_test::detail
