#include "run/test_in_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/capture.hpp"
#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/os_error.hpp"
#include "platform/process_end.hpp"
#include "platform/process_runtime.hpp"
#include "platform/utf8.hpp"
#include "run/outcome_channel.hpp"
#include "run/run_plan.hpp"
#include "run/running_tests.hpp"

namespace vorn_test::detail {
namespace {

using Clock = std::chrono::steady_clock;

// What ended the child, as the failure message says it.
std::string describe_end(const ChildEnd& end, const ChildRunOptions& options,
                         std::optional<ChannelState> state) {
  if (end.killed_at_deadline) {
    return "the test's process was killed: it ran past its critical time limit of " +
           std::to_string(options.critical_limit->count()) + " ms";
  }
  if (end.signal != 0) return "the test's process ended by signal " + any_signal_name(end.signal);
  if (state == ChannelState::closed_by_test) {
    return "test code closed the runner's descriptor 3 in the test's process (the channel for "
           "the test's outcome), so the outcome could not be handed over";
  }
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
  if (expected.mode == vorn_test::ProcessEnd::Mode::exit) {
    return end.signal == 0 && end.exit_status == expected.value;
  }
  return end.signal != 0 && end.signal == expected.value;
}

// A death test: only the declared end passes.
void judge_death(TestResult& result, const ChildEnd& end,
                 const std::optional<HandedOutcome>& outcome, const ChildRunOptions& options,
                 std::optional<ChannelState> state) {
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
    instead = describe_end(end, options, state);
  }
  result.status = Status::failed;
  result.message = "the test's process should " + describe_expected(expected) + ", but " + instead;
}

// "1234 (sleep), 1240 (sh)"
std::string left_list(const std::vector<LeftProcess>& left) {
  std::string text;
  for (const LeftProcess& process : left) {
    if (!text.empty()) text += ", ";
    text += std::to_string(process.pid) + " (" + lossy_utf8(process.command) + ")";
  }
  return text;
}

// A runner that ends early (a signal, a fault of its own) ends its children
// before its reports are completed.
void end_children(const ProcessEnd&) noexcept { signal_children(SIGKILL); }

// Errors of a spawn that a child ending elsewhere may cure.
bool short_of_resources(int error) noexcept {
  return error == EAGAIN || error == EMFILE || error == ENFILE || error == ENOMEM;
}

// The children of this run, and the tests that hold what a child takes
// (its channel, its output) before it runs: a spawn short of resources gives
// back what it took, waits for a running child to end and tries again, so
// fewer children run at once. With no child running it tries again a few
// times while other tests hold resources; with neither, the test fails alone.
class ChildCount {
 public:
  void hold() {
    change([this] { ++holders_; });
  }
  void release() {
    change([this] { --holders_; });
  }
  void started() {
    change([this] { ++running_; });
  }
  void ended() {
    change([this] {
      --running_;
      ++ended_;
    });
  }
  [[nodiscard]] std::uint64_t ended_count() {
    std::lock_guard guard(lock_);
    return ended_;
  }

  // After a spawn that failed short of resources: whether to try again.
  [[nodiscard]] bool await_room(std::uint64_t ended_before, int& idle_attempts) {
    std::unique_lock guard(lock_);
    if (running_ > 0) {
      changed_.wait(guard, [&] { return running_ == 0 || ended_ != ended_before; });
      return true;
    }
    if (holders_ == 0 || ++idle_attempts > max_idle_attempts) return false;
    // Another test's start may succeed, or give its resources back.
    changed_.wait_for(guard, std::chrono::milliseconds(20), [&] { return running_ > 0; });
    return true;
  }

 private:
  // About 5 s of no child running while others try to start theirs.
  static constexpr int max_idle_attempts = 250;

  template <class Change>
  void change(Change apply) {
    {
      std::lock_guard guard(lock_);
      apply();
    }
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t holders_ = 0;
  std::size_t running_ = 0;
  std::uint64_t ended_ = 0;
};

ChildCount& children() {
  static ChildCount count;
  return count;
}

// The write end of a pipe, above the descriptors a child's are moved to.
struct OutputPipe {
  int read = -1;
  int write = -1;
  OutputPipe() = default;
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;
  ~OutputPipe() {
    close_write();
    if (read >= 0) ::close(read);
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  [[nodiscard]] int open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    read = ends[0];
    write = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    ::close(ends[1]);
    if (write < 0) return error;
    return ::fcntl(read, F_SETFL, O_NONBLOCK) == 0 ? 0 : errno;
  }
};

struct Ended {
  ChildEnd end;
  std::string channel;  // what the channel holds
};

class ChildTest {
 public:
  ChildTest(const TestEntry& entry, const ChildRunOptions& options)
      : entry_(entry),
        options_(options),
        token_(new_child_token()),
        capture_(options.capture ? std::make_shared<CaptureBuffer>() : nullptr),
        running_(entry.name, capture_) {}

  TestResult run() {
    TestResult result{.entry = &entry_, .start = Clock::now(), .attempts = 1};
    auto end = spawn_until_started_and_wait();
    result.end = Clock::now();
    result.duration = result.end - result.start;
    result.pid = pid_;
    if (!end) {
      result.status = Status::failed;
      result.message = "the test's process could not be started: " + render_os_error(end.error());
      add_reason(result);
      result.failures.push_back({.kind = FailureKind::process, .message = result.message});
      return result;
    }
    const std::string& contents = end->channel;
    const auto state = channel_state(contents, token_);
    std::optional<HandedOutcome> outcome;
    if (state == ChannelState::handed_over) {
      outcome = decode_outcome(std::string_view(contents).substr(channel_header_size));
    }
    // Only the end that the child's own hand-over makes counts.
    if (outcome && (end->end.signal != 0 || end->end.killed_at_deadline ||
                    end->end.exit_status != child_exit_status(outcome->status))) {
      outcome.reset();
    }
    std::string captured = capture_ ? capture_->take() : std::string();
    result.output = is_valid_utf8(captured) ? std::move(captured) : lossy_utf8(captured);
    if (entry_.process_end.mode != vorn_test::ProcessEnd::Mode::none) {
      judge_death(result, end->end, outcome, options_, state);
      if (result.status == Status::failed) add_reason(result);
    } else if (outcome) {
      result.status = outcome->status;
      result.message = outcome->message;
      if (!capture_) result.output = outcome->output;
    } else {
      result.status = Status::failed;
      result.message = describe_end(end->end, options_, state);
      add_reason(result);
    }
    if (!end->end.left_behind.empty()) fail_for_left_behind(result, end->end.left_behind);
    // The child's own records stay in the child: its failure comes as text.
    if (result.status == Status::failed) {
      result.failures.push_back({.kind = FailureKind::process, .message = result.message});
    }
    return result;
  }

 private:
  std::expected<Ended, int> spawn_until_started_and_wait() {
    int idle_attempts = 0;
    while (true) {
      const std::uint64_t ended_before = children().ended_count();
      children().hold();
      auto end = spawn_and_wait();
      children().release();
      if (end || !short_of_resources(end.error())) return end;
      if (!children().await_room(ended_before, idle_attempts)) return end;
    }
  }

  // The child's end and what its channel holds, its descriptors closed.
  std::expected<Ended, int> spawn_and_wait() {
    auto channel = SharedFile::create("vorn-test-channel");
    if (!channel) return std::unexpected(channel.error());
    if (const int error = write_all(channel->fd(), channel_header(token_)); error != 0) {
      return std::unexpected(error);
    }
    OutputPipe output;
    if (capture_) {
      if (const int error = output.open(); error != 0) return std::unexpected(error);
    }
    const std::string variable = child_assignment(::getpid(), token_, entry_.name);
    auto child = Child::spawn({variable, channel->fd(), output.write});
    output.close_write();
    if (!child) return std::unexpected(child.error());
    children().started();
    pid_ = static_cast<long>(child->pid());
    std::optional<Clock::time_point> deadline;
    if (options_.critical_limit) deadline = Clock::now() + *options_.critical_limit;
    // Listed as running, so that a runner that ends early reports what the
    // child has printed so far.
    const RunningTestListing listing(running_);
    ChildEnd end = child->wait(deadline, output.read,
                               [this](std::string_view text) { capture_->append(text); });
    children().ended();
    return Ended{std::move(end), channel->contents()};
  }

  // The test fails: what it left running was killed with its end.
  void fail_for_left_behind(TestResult& result, const std::vector<LeftProcess>& left) const {
    const std::string reason =
        "the test left processes of its process group running, ended with the test: " +
        left_list(left);
    if (result.status == Status::failed) {
      result.message += "\n" + reason;
    } else {
      result.status = Status::failed;
      result.message = reason;
    }
    add_reason_line(result, reason);
  }

  // The reason follows the test's own output, as a failed check's report
  // does; with capture off it goes where the test's output went.
  void add_reason(TestResult& result) const { add_reason_line(result, result.message); }

  void add_reason_line(TestResult& result, const std::string& reason) const {
    const std::string line = reason + "\n";
    if (capture_) {
      result.output += line;
    } else {
      write_stderr(line);
    }
  }

  const TestEntry& entry_;
  const ChildRunOptions& options_;
  const std::string token_;
  std::shared_ptr<CaptureBuffer> capture_;
  RunningTest running_;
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
