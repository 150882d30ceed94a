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
#include "vorn_test/events.hpp"

namespace vorn_test::detail {

// A report format: a listener of the run's events that writes to its
// console. Every hook does nothing unless the format overrides it; the list
// is the pretty one unless overridden.
class Reporter : public Listener {
 public:
  explicit Reporter(Console& console) : console_(console) {}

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
