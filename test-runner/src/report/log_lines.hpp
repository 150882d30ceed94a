// The log file's listener: a line per finished test.
#pragma once

#include "report/log_file.hpp"
#include "run/results.hpp"

namespace vorn_test::detail {

class LogLines final : public Listener {
 public:
  explicit LogLines(LogFile& log) : log_(log) {}

  void test_finished(const TestFinished& event) override;
  // The errno of the first failed write, or 0.
  [[nodiscard]] int error() const noexcept { return error_; }

 private:
  LogFile& log_;
  int error_ = 0;
};

}  // namespace vorn_test::detail
