// The scheduler on its own: a listener that records what it is told, and
// thread functions that count, refuse or pass through.
#include "run/scheduler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/entries.hpp"

namespace {

using vorn_test::TestEntry;
using vorn_test::detail::RunListener;
using vorn_test::detail::SchedulerOptions;
using vorn_test::detail::SelectedTest;
using vorn_test::detail::Status;
using vorn_test::detail::TestResult;

// Counters shared by the thread functions below and the fixture; SetUp zeroes them and records the
// calling thread in caller before each schedule.
std::atomic<int> running{0};
std::atomic<int> most_running{0};
std::atomic<int> created{0};
std::atomic<int> joined{0};
pthread_t caller;
std::atomic<int> on_caller{0};

// Counts itself running, raises most_running to the peak seen, and sleeps 5 ms so that tests given
// to different threads overlap long enough to be counted together.
vorn_test::Outcome overlapping() {
  const int now = ++running;
  int most = most_running.load();
  // On failure compare_exchange_weak reloads most, so the loop ends once the stored peak is at
  // least now; e.g. with most 1 and now 2 it stores 2.
  while (now > most && !most_running.compare_exchange_weak(most, now)) {
  }
  // Nonzero on_caller means the scheduler ran a test on the thread that called it, which the tests
  // expect only when thread creation is refused.
  if (pthread_equal(pthread_self(), caller)) ++on_caller;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  --running;
  return vorn_test::Outcome::success();
}

vorn_test::Outcome failing() { return vorn_test::Outcome::failure("failed on purpose"); }

// Pass-throughs that count each thread created and joined, so a test can compare the two totals.
int counted_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
  ++created;
  return pthread_create(thread, attr, body, arg);
}

int counted_join(pthread_t thread, void** result) {
  ++joined;
  return pthread_join(thread, result);
}

// Refuses every thread with EAGAIN and creates none.
int no_threads(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

// What the scheduler said, checked to come on the calling thread.
class Recorder : public RunListener {
 public:
  // A stop_after of 0 never asks for a stop.
  explicit Recorder(std::size_t stop_after = 0) : stop_after_(stop_after) {}

  void test_started(const vorn_test::TestStarted& event) override {
    // Anded, so one call from a test thread keeps the flag false for the rest of the run.
    on_calling_thread_ &= pthread_equal(pthread_self(), caller) != 0;
    started.emplace_back(event.entry->name);
  }
  void attempt_finished(const vorn_test::AttemptFinished&) override {}
  void test_finished(TestResult result) override {
    on_calling_thread_ &= pthread_equal(pthread_self(), caller) != 0;
    finished.push_back({std::string(result.entry->name), result.status});
  }
  void test_running_long(const vorn_test::TestRunningLong&) override {}
  void test_not_run(const vorn_test::TestNotRun& event) override {
    not_run.emplace_back(event.entry->name);
  }
  // With stop_after 2 this turns true once the second test has finished.
  bool stop_requested() const override {
    return stop_after_ != 0 && finished.size() >= stop_after_;
  }

  [[nodiscard]] bool on_calling_thread() const { return on_calling_thread_; }

  std::vector<std::string> started;
  std::vector<std::pair<std::string, Status>> finished;
  std::vector<std::string> not_run;

 private:
  std::size_t stop_after_;
  bool on_calling_thread_ = true;
};

// A table of entries that live as long as the fixture.
class Scheduler : public testing::Test {
 protected:
  void SetUp() override {
    running = most_running = created = joined = on_caller = 0;
    caller = pthread_self();
  }

  // Appends count new entries and returns them, each marked ignored when its position within this
  // call is in ignored; names_ and entries_ are deques, so pointers from earlier calls stay valid
  // as they grow.
  std::vector<SelectedTest> order(std::size_t count,
                                  vorn_test::EntryFunction function = overlapping,
                                  std::vector<std::size_t> ignored = {}) {
    std::vector<SelectedTest> tests;
    for (std::size_t i = 0; i < count; ++i) {
      names_.push_back("sched::t" + std::to_string(i));
      entries_.push_back(test_support::make_entry(names_.back(), function, "s.cpp"));
    }
    for (std::size_t i = entries_.size() - count; i < entries_.size(); ++i) {
      // The offset entries_.size() - count is where this call's entries begin, so with order(4, f,
      // {1, 3}) the second and fourth come back ignored.
      const bool is_ignored = std::ranges::count(ignored, i - (entries_.size() - count)) != 0;
      tests.push_back({&entries_[i], is_ignored});
    }
    return tests;
  }

  static SchedulerOptions options(std::size_t threads) {
    SchedulerOptions options;
    options.threads = threads;
    options.capture = false;
    // Every scheduler run here goes through the counting wrappers.
    options.thread_functions = {counted_create, counted_join};
    return options;
  }

  static std::vector<std::string> names_of(const std::vector<SelectedTest>& tests) {
    std::vector<std::string> names;
    for (const SelectedTest& test : tests) names.emplace_back(test.entry->name);
    return names;
  }

 private:
  std::deque<std::string> names_;
  std::deque<TestEntry> entries_;
};

TEST_F(Scheduler, StartsInOrderAtMostTheThreadCountAtOnceAndJoinsEveryThread) {
  for (const std::size_t threads : {1, 2, 5}) {
    // Resets the counters and caller for each thread count; the fixture's entries keep growing
    // across passes.
    SetUp();
    const auto tests = order(12);
    Recorder recorder;
    vorn_test::detail::run_scheduled(tests, options(threads), recorder);
    EXPECT_EQ(recorder.started, names_of(tests)) << threads << " threads";
    EXPECT_EQ(recorder.finished.size(), tests.size());
    EXPECT_LE(most_running, static_cast<int>(threads));
    // One thread per test, whatever the thread count: twelve created and twelve joined.
    EXPECT_EQ(created, 12);
    EXPECT_EQ(joined, 12) << "a thread left unjoined";
    EXPECT_EQ(on_caller, 0);
    EXPECT_TRUE(recorder.on_calling_thread()) << "listener called from a test thread";
  }
}

TEST_F(Scheduler, IgnoredTestsAreReportedWithoutAThread) {
  const auto tests = order(4, overlapping, {1, 3});
  Recorder recorder;
  vorn_test::detail::run_scheduled(tests, options(2), recorder);
  // Only the two tests not ignored got a thread.
  EXPECT_EQ(created, 2);
  std::vector<Status> statuses(4);
  // The last digit of sched::t0 to sched::t3 gives each result's position, whatever order they
  // finished in.
  for (const auto& [name, status] : recorder.finished) statuses[name.back() - '0'] = status;
  EXPECT_EQ(statuses, (std::vector<Status>{Status::passed, Status::ignored, Status::passed,
                                           Status::ignored}));
}

TEST_F(Scheduler, FailFastOrAStopRequestStartsNothingMore) {
  struct Case {
    const char* what;
    bool fail_fast;
    std::size_t stop_after;
    vorn_test::EntryFunction function;
    std::optional<vorn_test::detail::TimeLimits> limits;
  };
  // A critical time limit fails the test before fail-fast looks, as a check does.
  const vorn_test::detail::TimeLimits tight{std::chrono::milliseconds(1),
                                            std::chrono::milliseconds(2)};
  for (const Case c : {Case{"fail fast", true, 0, failing, std::nullopt},
                       Case{"critical limit", true, 0, overlapping, tight},
                       Case{"stop", false, 2, overlapping, std::nullopt}}) {
    const auto tests = order(5, c.function);
    Recorder recorder(c.stop_after);
    SchedulerOptions one = options(1);
    one.fail_fast = c.fail_fast;
    one.verdict.time_limits = c.limits;
    vorn_test::detail::run_scheduled(tests, one, recorder);
    // With one thread, fail-fast stops after the first test and a stop request after stop_after
    // tests; every test after that is reported not run, e.g. 5 - 2 = 3 for the stop case.
    const std::size_t expected = c.fail_fast ? 1 : c.stop_after;
    EXPECT_EQ(recorder.started.size(), expected) << c.what;
    EXPECT_EQ(recorder.finished.size(), expected) << c.what;
    EXPECT_EQ(recorder.not_run.size(), tests.size() - expected) << c.what;
  }
}

TEST_F(Scheduler, WithoutThreadsEveryTestRunsOnTheCallingThread) {
  const auto tests = order(6);
  Recorder recorder;
  SchedulerOptions refused = options(3);
  refused.thread_functions.create = no_threads;
  vorn_test::detail::run_scheduled(tests, refused, recorder);
  // With creation refused, all six tests ran on the calling thread and each still passed.
  EXPECT_EQ(on_caller, 6);
  EXPECT_EQ(recorder.finished.size(), 6u);
  for (const auto& [name, status] : recorder.finished) EXPECT_EQ(status, Status::passed) << name;
}

}  // namespace
