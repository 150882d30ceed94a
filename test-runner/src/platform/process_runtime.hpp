// Process runtime: per-thread stack-overflow guard, thread names for
// reports, and the reports of failures that end the process.
#pragma once

#include <string>
#include <string_view>

namespace vorn_test::detail {

// Gives the calling thread another name in reports, for the object's lifetime.
class ScopedThreadName {
 public:
  explicit ScopedThreadName(std::string_view name) noexcept;
  ~ScopedThreadName();
  ScopedThreadName(const ScopedThreadName&) = delete;
  ScopedThreadName& operator=(const ScopedThreadName&) = delete;

 private:
  std::string_view previous_;
};

class ThreadStack;

// The calling thread's name in reports.
[[nodiscard]] std::string_view current_thread_name() noexcept;

// Sets up the calling thread's alternate signal stack, records its stack
// guard and names it in reports, for the lifetime of the object. name must
// outlive the object. A thread started on a ThreadStack takes both from it,
// which must outlive the thread; any other maps its alternate stack and
// looks its guard up.
class ThreadGuard {
 public:
  explicit ThreadGuard(std::string_view name = "<unnamed>",
                       const ThreadStack* stack = nullptr) noexcept;
  ~ThreadGuard();
  ThreadGuard(const ThreadGuard&) = delete;
  ThreadGuard& operator=(const ThreadGuard&) = delete;

 private:
  ScopedThreadName name_;
  void* alternate_stack_ = nullptr;
};

// Marks a run in progress: code that ends the process meanwhile (exit,
// quick_exit) ends it through the death path (the reports completed) with
// status 101 and a report naming what ran. phase completes "exit was
// called ...", as "in run setup `NAME`"; the innermost one is named. It
// must outlive the object.
class RunInProgress {
 public:
  explicit RunInProgress(std::string_view phase = "while tests were running") noexcept;
  ~RunInProgress();
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;

 private:
  std::string_view phase_;
  const std::string_view* outer_;
};

// Ends the process for code of the run that ended it early, as exit does
// while a run is in progress: the reports completed, then "FUNCTION was
// called PHASE" and status 101.
[[noreturn]] void end_run_early(std::string_view function, std::string_view phase) noexcept;

// Whether failed checks carry a stack trace (set from the environment).
void set_backtrace_enabled(bool enabled) noexcept;
[[nodiscard]] bool backtrace_enabled() noexcept;

// Ends the process for a termination request (SIGTERM, SIGINT) as a dying
// test would (captured output, hooks, reports), then by that signal.
[[noreturn]] void end_by_termination_request(int signal_number) noexcept;

// What the terminate handler writes after "THREAD ended the process": the
// layer that knows the exceptions of tests describes the one in flight.
using TerminateReason = std::string (*)() noexcept;
void set_terminate_reason(TerminateReason reason) noexcept;

// Ends the process by abort as a dying test does: the running tests'
// captured output, then the runtime's report (a line of text) on standard error.
[[noreturn]] void abort_with_report(std::string_view report) noexcept;

// Ends the process with status 101 after writing the runtime's report.
[[noreturn]] void fail_process(std::string_view message);

// Ends the process with status 101, flushing C stdio first.
[[noreturn]] void exit_failure();
// Flushes and ends the process with status (a run whose tests were all
// skipped, as asked).
[[noreturn]] void exit_with_status(int status);

}  // namespace vorn_test::detail
