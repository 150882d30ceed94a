#include "run/scheduler.hpp"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/os_error.hpp"
#include "platform/process_runtime.hpp"
#include "platform/thread_stack.hpp"
#include "run/admission.hpp"
#include "run/test_execution.hpp"
#include "run/test_in_child.hpp"

namespace vorn_test::detail {
namespace {

using Clock = std::chrono::steady_clock;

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
    return execute_in_child(entry, {options.capture, options.critical_limit});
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
    start.queue->push({start.slot, std::move(result)});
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
  return {&entry, Status::ignored, {}, std::string(entry.ignore.reason), {}};
}

class Scheduler {
 public:
  Scheduler(const SchedulerOptions& options, RunListener& listener)
      : options_(options), listener_(listener) {}

  void run(const std::vector<SelectedTest>& order) {
    workers_.resize(std::max<std::size_t>(1, std::min(options_.threads, order.size())));
    for (const SelectedTest& test : order) {
      if (!test.ignored) {
        while (running_ == workers_.size() || !admission_.may_start(*test.entry)) collect_one();
      }
      if (stopping()) break;
      listener_.test_started(*test.entry);
      if (test.ignored) {
        finish(ignored_result(*test.entry));
        continue;
      }
      start(*test.entry);
      if (options_.threads == 1) drain();
    }
    drain();
    join_idle();
  }

 private:
  bool stopping() const { return stopped_ || listener_.stop_requested(); }

  void drain() {
    while (running_ > 0) collect_one();
  }

  void finish(TestResult result) {
    if (result.status == Status::failed && options_.fail_fast) stopped_ = true;
    listener_.test_finished(std::move(result));
  }

  void start(const TestEntry& entry) {
    std::size_t slot = 0;
    while (workers_[slot].busy) ++slot;
    Worker& worker = workers_[slot];
    if (worker.joinable) join(worker);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    worker.start = {&entry, &options_, slot, &queue_, use_slot_stack(worker, attr)};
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
    worker.started = Clock::now();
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
    finish(execute(entry, options_, [this](TestResult result) {
      // The runner's own thread ends: the run cannot go on.
      finish(std::move(result));
      fail_process("the test ended the runner's thread");
    }));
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
        finish(std::move(completion->result));
        return;
      }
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
      if (worker.busy && !worker.warned) {
        deadline = std::min(deadline, worker.started + options_.long_running);
      }
    }
    return deadline;
  }

  void warn_long_running() {
    const auto now = Clock::now();
    const auto seconds = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::seconds>(options_.long_running).count());
    for (Worker& worker : workers_) {
      if (worker.busy && !worker.warned && now >= worker.started + options_.long_running) {
        worker.warned = true;
        listener_.test_running_long(*worker.entry, seconds);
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
};

}  // namespace

void run_scheduled(const std::vector<SelectedTest>& order, const SchedulerOptions& options,
                   RunListener& listener) {
  const RunInProgress in_progress;
  Scheduler(options, listener).run(order);
}

}  // namespace vorn_test::detail
