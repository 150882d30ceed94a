#include "run/test_in_child.hpp"

#include <signal.h>
#include <unistd.h>

#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/os_error.hpp"
#include "platform/process_end.hpp"
#include "platform/process_runtime.hpp"
#include "platform/utf8.hpp"
#include "run/outcome_channel.hpp"
#include "run/run_plan.hpp"

namespace vorn_test::detail {
namespace {

using Clock = std::chrono::steady_clock;

// What ended the child, as the failure message says it.
std::string describe_end(const ChildEnd& end, const ChildRunOptions& options) {
  if (end.killed_at_deadline) {
    return "the test's process was killed: it ran past its critical time limit of " +
           std::to_string(options.critical_limit->count()) + " ms";
  }
  if (end.signal != 0) return "the test's process ended by signal " + any_signal_name(end.signal);
  return "the test's process exited with status " + std::to_string(end.exit_status) +
         " before handing over the test's outcome";
}

std::string describe_expected(const vorn_test::ProcessEnd& expected) {
  if (expected.mode == vorn_test::ProcessEnd::Mode::exit) {
    return "exit with status " + std::to_string(expected.value);
  }
  return "end by signal " + any_signal_name(expected.value);
}

bool ended_as_expected(const vorn_test::ProcessEnd& expected, const ChildEnd& end) {
  if (end.killed_at_deadline) return false;
  if (expected.mode == vorn_test::ProcessEnd::Mode::exit) return end.exit_status == expected.value;
  return end.signal == expected.value;
}

// A death test: only the declared end passes.
void judge_death(TestResult& result, const ChildEnd& end,
                 const std::optional<HandedOutcome>& outcome, const ChildRunOptions& options) {
  const vorn_test::ProcessEnd& expected = result.entry->process_end;
  if (!outcome && ended_as_expected(expected, end)) {
    result.status = Status::passed;
    return;
  }
  std::string instead;
  if (outcome && outcome->status == Status::passed) {
    instead = "the test returned and passed";
  } else if (outcome) {
    instead = "the test failed: " + outcome->message;
  } else {
    instead = describe_end(end, options);
  }
  result.status = Status::failed;
  result.message = "the test's process should " + describe_expected(expected) + ", but " + instead;
}

// A runner that ends early (a signal, a fault of its own) ends its children
// before its reports are completed.
void end_children(const ProcessEnd&) noexcept { signal_children(SIGKILL); }

class ChildTest {
 public:
  ChildTest(const TestEntry& entry, const ChildRunOptions& options)
      : entry_(entry), options_(options) {}

  TestResult run() {
    TestResult result{.entry = &entry_, .start = Clock::now(), .attempts = 1};
    auto end = spawn_and_wait();
    result.end = Clock::now();
    result.duration = result.end - result.start;
    result.pid = pid_;
    if (!end) {
      fail_process("failed to spawn a process to run test: " + render_os_error(end.error()));
    }
    const auto outcome = decode_outcome(channel_->contents());
    std::string captured = output_ ? output_->contents() : std::string();
    result.output = is_valid_utf8(captured) ? std::move(captured) : lossy_utf8(captured);
    if (entry_.process_end.mode != vorn_test::ProcessEnd::Mode::none) {
      judge_death(result, *end, outcome, options_);
      if (result.status == Status::failed) add_reason(result);
    } else if (outcome) {
      result.status = outcome->status;
      result.message = outcome->message;
      if (!output_) result.output = outcome->output;
    } else {
      result.status = Status::failed;
      result.message = describe_end(*end, options_);
      add_reason(result);
    }
    // The child's own records stay in the child: its failure comes as text.
    if (result.status == Status::failed) {
      result.failures.push_back({.kind = FailureKind::process, .message = result.message});
    }
    return result;
  }

 private:
  std::expected<ChildEnd, int> spawn_and_wait() {
    auto channel = SharedFile::create("vorn-test-channel");
    if (!channel) return std::unexpected(channel.error());
    channel_.emplace(std::move(*channel));
    if (options_.capture) {
      auto output = SharedFile::create("vorn-test-output");
      if (!output) return std::unexpected(output.error());
      output_.emplace(std::move(*output));
    }
    const std::string variable = child_assignment(::getpid(), entry_.name);
    auto child = Child::spawn({variable, channel_->fd(), output_ ? output_->fd() : -1});
    if (!child) return std::unexpected(child.error());
    pid_ = static_cast<long>(child->pid());
    std::optional<Clock::time_point> deadline;
    if (options_.critical_limit) deadline = Clock::now() + *options_.critical_limit;
    return child->wait(deadline);
  }

  // The reason follows the test's own output, as a failed check's report
  // does; with capture off it goes where the test's output went.
  void add_reason(TestResult& result) const {
    const std::string line = result.message + "\n";
    if (output_) {
      result.output += line;
    } else {
      write_stderr(line);
    }
  }

  const TestEntry& entry_;
  const ChildRunOptions& options_;
  std::optional<SharedFile> channel_;
  std::optional<SharedFile> output_;
  long pid_ = 0;
};

}  // namespace

bool needs_own_process(const TestEntry& entry) noexcept {
  return entry.process_end.mode != vorn_test::ProcessEnd::Mode::none;
}

TestResult execute_in_child(const TestEntry& entry, const ChildRunOptions& options) {
  static const bool hooked = (add_process_end_hook(&end_children), true);
  (void)hooked;
  return ChildTest(entry, options).run();
}

}  // namespace vorn_test::detail
