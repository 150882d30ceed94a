/*
 * Tracks running tests so a caller can ask may_start before each start, then call started and
 * finished for the same entry as the test starts and ends. It counts all running tests, the serial
 * ones among them, and running tests per named group. A group gets its entry on first start and
 * keeps it, at zero, afterwards.
 */
#include "run/admission.hpp"

#include <algorithm>

namespace vorn_test::detail {

bool Admission::may_start(const TestEntry& entry) const {
  // Nothing starts beside a running serial test.
  if (serial_running_ > 0) return false;
  const Concurrency& concurrency = entry.concurrency;
  if (concurrency.serial) return running_ == 0;
  if (concurrency.group.empty()) return true;
  const auto group = std::ranges::find(groups_, concurrency.group,
                                       &std::pair<std::string_view, std::size_t>::first);
  // A group never started yet has none running, so it is admitted.
  return group == groups_.end() || group->second < concurrency.group_limit;
}

std::size_t& Admission::running_in(std::string_view group) {
  auto found = std::ranges::find(groups_, group, &std::pair<std::string_view, std::size_t>::first);
  if (found != groups_.end()) return found->second;
  return groups_.emplace_back(group, 0).second;
}

void Admission::started(const TestEntry& entry) {
  ++running_;
  if (entry.concurrency.serial) ++serial_running_;
  if (!entry.concurrency.group.empty()) ++running_in(entry.concurrency.group);
}

void Admission::finished(const TestEntry& entry) {
  --running_;
  if (entry.concurrency.serial) --serial_running_;
  if (!entry.concurrency.group.empty()) --running_in(entry.concurrency.group);
}

}  // namespace vorn_test::detail
