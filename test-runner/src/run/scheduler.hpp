// Runs the selected tests, each on a thread of its own, at most N at a time.
#pragma once

#include <pthread.h>

#include <chrono>
#include <optional>
#include <vector>

#include "run/results.hpp"
#include "run/selection.hpp"
#include "run/verdict.hpp"

namespace vorn_test::detail {

// How test threads are made and joined; the suite replaces these.
struct ThreadFunctions {
  int (*create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = pthread_create;
  int (*join)(pthread_t, void**) = pthread_join;
};

struct SchedulerOptions {
  std::size_t threads = 1;
  std::size_t stack_size = 2 * 1024 * 1024;
  bool capture = true;
  bool fail_fast = false;
  std::chrono::milliseconds long_running = std::chrono::seconds(60);
  ThreadFunctions thread_functions = {};
  // Process mode: each test in a child process, its thread waiting for it.
  bool process_mode = false;
  // Settles each test's verdict; its critical time limit also kills a child past it.
  VerdictRules verdict = {};
};

// What the scheduler tells, always on the calling (main) thread: the
// events of the tests, each record with its verdict settled.
class RunListener {
 public:
  virtual ~RunListener() = default;
  virtual void test_started(const TestStarted& event) = 0;
  virtual void attempt_finished(const AttemptFinished& event) = 0;
  virtual void test_finished(TestResult result) = 0;
  virtual void test_running_long(const TestRunningLong& event) = 0;
  // After the last test finished, each test of the order that never started.
  virtual void test_not_run(const TestNotRun& event) = 0;
  // True once no further test may start (the report can no longer be written).
  [[nodiscard]] virtual bool stop_requested() const = 0;
};

void run_scheduled(const std::vector<SelectedTest>& order, const SchedulerOptions& options,
                   RunListener& listener);

}  // namespace vorn_test::detail
