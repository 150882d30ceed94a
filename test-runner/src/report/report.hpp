// What a report format is told during a run or a list.
#pragma once

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/console.hpp"
#include "platform/duration_text.hpp"
#include "platform/process_end.hpp"
#include "run/results.hpp"
#include "run/selection.hpp"

namespace vorn_test::detail {

struct RunStart {
  std::size_t test_count = 0;
  std::size_t filtered_out = 0;
  std::optional<std::uint64_t> shuffle_seed;
  std::span<const SelectedTest> tests;  // in table order
};

// A report format. Every hook does nothing unless the format overrides it;
// the list is the pretty one unless overridden.
class Reporter {
 public:
  explicit Reporter(Console& console) : console_(console) {}
  virtual ~Reporter() = default;
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  virtual void run_started(const RunStart&) {}
  // Before a test starts (also an ignored one), in start order.
  virtual void test_started(const TestEntry&) {}
  virtual void test_finished(const TestResult&) {}
  virtual void test_running_long(const TestEntry&, unsigned /*seconds*/) {}
  virtual void run_finished(const Tallies&, std::chrono::nanoseconds /*elapsed*/) {}
  // --list: the selected entries in table order.
  virtual void list(const Selection& selection);
  // The process is ending early: what completes the output written so far
  // into a valid document, with the running tests failed (interrupted for a
  // termination request) and those not started as not run.
  [[nodiscard]] virtual std::string process_ended(const ProcessEnd& /*end*/) { return {}; }

 protected:
  void write(std::string_view text) { console_.write(text); }
  void write_list_lines(const Selection& selection);

 private:
  Console& console_;
};

}  // namespace vorn_test::detail
