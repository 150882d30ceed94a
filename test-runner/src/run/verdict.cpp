/*
 * Settles a test's status. judge_expected_failure weighs an attempt's failure against what the
 * entry expects, and settle_verdict then applies the time limits, the only rule VerdictRules
 * carries.
 */
#include "run/verdict.hpp"

#include "platform/duration_text.hpp"

namespace vorn_test::detail {
namespace {

void apply_time_limits(TestResult& result, const TimeLimits& limits) {
  if (result.status == Status::ignored) return;
  // The warn mark is set on failed tests too; only ignored tests stay unmarked.
  result.over_warn_limit = result.duration > limits.warn;
  // A duration equal to the critical limit still passes. The failure text goes both into the
  // output and into failures, as a failed check's report does.
  if (result.status != Status::passed || result.duration <= limits.critical) return;
  result.status = Status::failed;
  result.message = "test ran for " + seconds_text(result.duration, 3) +
                   "s, over its critical time limit of " + std::to_string(limits.critical.count()) +
                   " ms";
  result.output += result.message + "\n";
  result.failures.push_back({.kind = FailureKind::critical_time, .message = result.message});
}

}  // namespace

Status judge_expected_failure(const TestEntry& entry, const std::optional<std::string>& failure,
                              std::string& note) {
  const ExpectedFailure& expected = entry.expected_failure;
  if (expected.mode == ExpectedFailure::Mode::none) {
    return failure ? Status::failed : Status::passed;
  }
  // Any mode other than none passes on any failure unless it names a message.
  if (!failure) {
    note = "note: test did not fail as expected";
    return Status::failed;
  }
  // This is a substring match: the expected text "overflow" matches the failure "integer overflow
  // in add".
  if (expected.mode == ExpectedFailure::Mode::with_message &&
      failure->find(expected.message) == std::string::npos) {
    note = "note: the failure did not contain the expected text\n  failure message: `" + *failure +
           "`\n    expected text: `" + std::string(expected.message) + "`";
    return Status::failed;
  }
  return Status::passed;
}

void settle_verdict(TestResult& result, const VerdictRules& rules) {
  if (rules.time_limits) apply_time_limits(result, *rules.time_limits);
}

}  // namespace vorn_test::detail
