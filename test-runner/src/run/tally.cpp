/*
 * Adds each finished test to the run's tallies by its status.
 */
#include "run/tally.hpp"

#include <utility>

namespace vorn_test::detail {

void TallyBook::count(TestResult result) {
  switch (result.status) {
    case Status::passed:
      ++tallies_.passed;
      if (keep_successes_) tallies_.successes.push_back(std::move(result));
      break;
    case Status::failed:
      ++tallies_.failed;
      tallies_.failures.push_back(std::move(result));
      break;
    // Ignored tests are only counted, never kept.
    case Status::ignored: ++tallies_.ignored; break;
  }
}

}  // namespace vorn_test::detail
