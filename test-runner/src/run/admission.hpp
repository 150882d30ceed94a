// Which test may start beside the running ones: a serial test only alone,
// a grouped test only while its group is below its limit.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

class Admission {
 public:
  [[nodiscard]] bool may_start(const TestEntry& entry) const;
  void started(const TestEntry& entry);
  void finished(const TestEntry& entry);

 private:
  std::size_t& running_in(std::string_view group);

  std::size_t running_ = 0;
  std::size_t serial_running_ = 0;
  std::vector<std::pair<std::string_view, std::size_t>> groups_;  // running per group
};

}  // namespace vorn_test::detail
