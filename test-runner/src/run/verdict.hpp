// A test's verdict, settled in one place: its expected failure, its skip,
// its failures and, with --ensure-time, its time limits. Everything after
// (fail-fast, the tallies, every report and listener) reads the record's
// status as settled here.
#pragma once

#include <optional>
#include <string>

#include "run/results.hpp"
#include "run/time_limits.hpp"

namespace vorn_test::detail {

// The status of an attempt that ended with failure (if any) against the
// entry's expected failure; note explains a mismatch.
[[nodiscard]] Status judge_expected_failure(const TestEntry& entry,
                                            const std::optional<std::string>& failure,
                                            std::string& note);

// What the run adds to the executor's judgement.
struct VerdictRules {
  std::optional<TimeLimits> time_limits;  // --ensure-time
};

// Marks a test over its warn limit and fails a passing one over its
// critical limit: the last word on the record's status.
void settle_verdict(TestResult& result, const VerdictRules& rules);

}  // namespace vorn_test::detail
