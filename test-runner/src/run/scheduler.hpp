// Runs the selected tests, each on a thread of its own, at most N at a time.
#pragma once

#include <pthread.h>

#include <chrono>
#include <optional>
#include <vector>

#include "run/results.hpp"
#include "run/selection.hpp"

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
  std::optional<std::chrono::milliseconds> critical_limit;  // kills a child past it
};

// What the scheduler tells, always on the calling (main) thread.
class RunListener {
 public:
  virtual ~RunListener() = default;
  virtual void test_started(const TestEntry& entry) = 0;
  virtual void test_finished(TestResult result) = 0;
  virtual void test_running_long(const TestEntry& entry, unsigned seconds) = 0;
  // True once no further test may start (the report can no longer be written).
  [[nodiscard]] virtual bool stop_requested() const = 0;
};

void run_scheduled(const std::vector<SelectedTest>& order, const SchedulerOptions& options,
                   RunListener& listener);

}  // namespace vorn_test::detail
