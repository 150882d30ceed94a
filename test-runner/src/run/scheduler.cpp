#include "run/scheduler.hpp"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/os_error.hpp"
#include "platform/process_runtime.hpp"
#include "platform/termination.hpp"
#include "platform/thread_stack.hpp"
#include "run/admission.hpp"
#include "run/test_execution.hpp"
#include "run/test_in_child.hpp"

namespace vorn_test::detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto services_after = std::chrono::milliseconds(20);

struct Completion {
  std::size_t slot;
  TestResult result;
};

class CompletionQueue {
 public:
  void push(Completion completion) {
    {
      std::lock_guard guard(lock_);
      done_.push_back(std::move(completion));
    }
    ready_.notify_one();
  }

  // The next completion, or nullopt when deadline passes first.
  std::optional<Completion> pop(Clock::time_point deadline) {
    std::unique_lock guard(lock_);
    if (!ready_.wait_until(guard, deadline, [&] { return !done_.empty(); })) return std::nullopt;
    Completion next = std::move(done_.front());
    done_.pop_front();
    return next;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Completion> done_;
};

// What a test thread is started with; kept in its slot.
struct ThreadStart {
  const TestEntry* entry = nullptr;
  const SchedulerOptions* options = nullptr;
  std::size_t slot = 0;
  CompletionQueue* queue = nullptr;
  const ThreadStack* stack = nullptr;  // null: a stack of the system's
};

// The seam between the executors: on this thread, or in a child process
// that this thread waits for.
TestResult execute(const TestEntry& entry, const SchedulerOptions& options,
                   const ThreadEnded& thread_ended) {
  if (options.process_mode || needs_own_process(entry)) {
    std::optional<std::chrono::milliseconds> critical_limit;
    if (options.verdict.time_limits) critical_limit = options.verdict.time_limits->critical;
    return execute_in_child(entry, {.capture = options.capture, .critical_limit = critical_limit});
  }
  return execute_test(entry, options.capture, thread_ended);
}

void* test_thread_main(void* argument) {
  const ThreadStart& start = *static_cast<const ThreadStart*>(argument);
  ThreadGuard guard(start.entry->name, start.stack);
  // The kernel keeps 15 bytes of a thread's name.
  char short_name[16] = {};
  start.entry->name.copy(short_name, 15);
  pthread_setname_np(pthread_self(), short_name);
  auto deliver = [&start](TestResult result) {
    start.queue->push({.slot = start.slot, .result = std::move(result)});
  };
  deliver(execute(*start.entry, *start.options, deliver));
  return nullptr;
}

// One of the N places a test runs in. Its stack and start record serve the
// tests it runs one after another.
struct Worker {
  pthread_t thread{};
  const TestEntry* entry = nullptr;
  Clock::time_point started;
  bool warned = false;
  bool busy = false;
  // Finished and not yet joined: joined when the slot is next used, by
  // when the thread has most likely exited, or at the end of the run.
  bool joinable = false;
  std::unique_ptr<ThreadStack> stack;
  ThreadStart start;
};

TestResult ignored_result(const TestEntry& entry) {
  const auto now = Clock::now();
  return {.entry = &entry,
          .status = Status::ignored,
          .message = std::string(entry.ignore.reason),
          .start = now,
          .end = now};
}

class Scheduler {
 public:
  Scheduler(const SchedulerOptions& options, RunListener& listener)
      : options_(options), listener_(listener) {}

  void run(const std::vector<SelectedTest>& order) {
    workers_.resize(std::max<std::size_t>(1, std::min(options_.threads, order.size())));
    std::size_t started = 0;
    for (const SelectedTest& test : order) {
      if (!test.ignored) {
        while (running_ == workers_.size() || !admission_.may_start(*test.entry)) collect_one();
      }
      if (stopping()) break;
      ++started;
      if (test.ignored) {
        listener_.test_started({.entry = test.entry, .at = Clock::now()});
        finish(ignored_result(*test.entry), std::nullopt);
        continue;
      }
      start(*test.entry);
      if (options_.threads == 1) drain();
    }
    drain();
    join_idle();
    const std::string_view reason =
        stopped_ ? not_run_reason : std::string_view("not run: the run stopped");
    for (std::size_t i = started; i < order.size(); ++i) {
      listener_.test_not_run({.entry = order[i].entry, .reason = reason});
    }
  }

 private:
  bool stopping() const { return stopped_ || listener_.stop_requested(); }

  void drain() {
    while (running_ > 0) collect_one();
  }

  // The one place a verdict is settled; fail-fast and the listener read it.
  void finish(TestResult result, std::optional<std::size_t> lane) {
    result.lane = lane;
    if (result.status != Status::ignored) {
      settle_verdict(result, options_.verdict);
      listener_.attempt_finished({.record = result, .attempt = result.attempts});
    }
    if (result.status == Status::failed && options_.fail_fast) stopped_ = true;
    listener_.test_finished(std::move(result));
  }

  void start(const TestEntry& entry) {
    std::size_t slot = 0;
    while (workers_[slot].busy) ++slot;
    Worker& worker = workers_[slot];
    const auto started_at = Clock::now();
    listener_.test_started({.entry = &entry, .lane = slot, .at = started_at});
    if (worker.joinable) join(worker);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    worker.start = {.entry = &entry,
                    .options = &options_,
                    .slot = slot,
                    .queue = &queue_,
                    .stack = use_slot_stack(worker, attr)};
    if (worker.start.stack == nullptr) pthread_attr_setstacksize(&attr, options_.stack_size);
    pthread_t thread{};
    int error = 0;
    // Short of resources: threads that have finished are joined first, so
    // that later tests get threads again; only with none left to wait for
    // does the test run here.
    while ((error = options_.thread_functions.create(&thread, &attr, test_thread_main,
                                                     &worker.start)) == EAGAIN) {
      if (join_idle() > 0) continue;
      if (running_ == 0) break;
      collect_one();
    }
    pthread_attr_destroy(&attr);
    if (error == EAGAIN) return run_inline(entry);
    if (error != 0) fail_process("failed to spawn thread to run test: " + render_os_error(error));
    worker.thread = thread;
    worker.entry = &entry;
    worker.started = started_at;
    worker.warned = false;
    worker.busy = true;
    ++running_;
    admission_.started(entry);
  }

  // The slot's own stack, mapped for its first test, when attr can take it.
  const ThreadStack* use_slot_stack(Worker& worker, pthread_attr_t& attr) {
    if (!worker.stack) worker.stack = std::make_unique<ThreadStack>(options_.stack_size);
    return worker.stack->apply_to(attr) ? worker.stack.get() : nullptr;
  }

  // No thread could be had: the test runs on the runner's own thread.
  void run_inline(const TestEntry& entry) {
    ScopedThreadName name(entry.name);
    finish(execute(entry, options_,
                   [this](TestResult result) {
                     // The runner's own thread ends: the run cannot go on.
                     finish(std::move(result), std::nullopt);
                     fail_process("the test ended the runner's thread");
                   }),
           std::nullopt);
  }

  void collect_one() {
    while (true) {
      auto completion = queue_.pop(next_deadline());
      if (completion) {
        Worker& worker = workers_[completion->slot];
        worker.busy = false;
        worker.joinable = true;
        --running_;
        admission_.finished(*worker.entry);
        finish(std::move(completion->result), completion->slot);
        return;
      }
      start_services_when_due();
      warn_long_running();
    }
  }

  void join(Worker& worker) {
    options_.thread_functions.join(worker.thread, nullptr);
    worker.joinable = false;
  }

  // Joins the threads that have finished; how many.
  std::size_t join_idle() {
    std::size_t joined = 0;
    for (Worker& worker : workers_) {
      if (worker.joinable) {
        join(worker);
        ++joined;
      }
    }
    return joined;
  }

  Clock::time_point next_deadline() const {
    auto deadline = Clock::time_point::max();
    for (const Worker& worker : workers_) {
      if (!worker.busy) continue;
      if (!services_started_) deadline = std::min(deadline, worker.started + services_after);
      if (!worker.warned) {
        deadline = std::min(deadline, worker.started + options_.long_running);
      }
    }
    return deadline;
  }

  // The runner's service thread starts with the first test that runs long
  // enough for a termination request to come while it runs.
  void start_services_when_due() {
    if (services_started_) return;
    const auto now = Clock::now();
    for (const Worker& worker : workers_) {
      if (worker.busy && now >= worker.started + services_after) {
        start_termination_server();
        services_started_ = true;
        return;
      }
    }
  }

  void warn_long_running() {
    const auto now = Clock::now();
    const auto seconds = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::seconds>(options_.long_running).count());
    for (Worker& worker : workers_) {
      if (worker.busy && !worker.warned && now >= worker.started + options_.long_running) {
        worker.warned = true;
        listener_.test_running_long({.entry = worker.entry, .seconds = seconds, .at = now});
      }
    }
  }

  const SchedulerOptions& options_;
  RunListener& listener_;
  std::vector<Worker> workers_;
  CompletionQueue queue_;
  Admission admission_;
  std::size_t running_ = 0;
  bool stopped_ = false;
  bool services_started_ = false;
};

}  // namespace

void run_scheduled(const std::vector<SelectedTest>& order, const SchedulerOptions& options,
                   RunListener& listener) {
  const RunInProgress in_progress;
  Scheduler(options, listener).run(order);
}

}  // namespace vorn_test::detail
