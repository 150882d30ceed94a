// The run's tallies, built here alone from the finished and not-run tests.
#pragma once

#include "run/results.hpp"

namespace vorn_test::detail {

class TallyBook {
 public:
  explicit TallyBook(bool keep_successes) : keep_successes_(keep_successes) {}

  // Counts a finished test by its verdict; keeps a failure (and a success
  // with --show-output) for the summary.
  void count(TestResult result);
  void not_run(const TestEntry& entry) { tallies_.not_run.push_back(&entry); }
  void filtered_out(std::size_t count) { tallies_.filtered_out = count; }

  [[nodiscard]] const Tallies& tallies() const noexcept { return tallies_; }

 private:
  bool keep_successes_;
  Tallies tallies_;
};

}  // namespace vorn_test::detail
