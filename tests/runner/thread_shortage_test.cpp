// Threads the runner cannot create: later tests get threads again, other
// spawn failures end the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "support/entries.hpp"
#include "support/in_process.hpp"

namespace {

using testing::HasSubstr;

void pass() {}

// Thread creation that fails with EAGAIN while more than `limit` threads
// are made and not yet joined, like a stack that cannot be mapped.
std::atomic<int> unjoined{0};
// limit is the count of live threads at which creation starts failing. on_runner_thread counts
// test bodies that ran on runner_thread.
std::atomic<int> limit{0};
std::atomic<int> on_runner_thread{0};
pthread_t runner_thread;

// fetch_add reserves a slot before the check, so two callers at once cannot both slip under the
// limit. A refused call gives its slot back. With limit 2 and two live threads, the third call
// sees 2 >= 2 and gets EAGAIN, and unjoined returns to 2. With limit 0, every call fails.
int limited_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
  if (unjoined.fetch_add(1) >= limit) {
    --unjoined;
    return EAGAIN;
  }
  return pthread_create(thread, attr, body, arg);
}

// The slot is freed whatever pthread_join returns, so a joined thread lets a later test have a
// thread again.
int counted_join(pthread_t thread, void** result) {
  const int error = pthread_join(thread, result);
  --unjoined;
  return error;
}

// Counts a test body that ran on the thread that called run_main, which is where the runner puts a
// test when it gets no thread.
void sleep_briefly() {
  if (pthread_equal(pthread_self(), runner_thread)) ++on_runner_thread;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

struct SpawnCase {
  int limit;
  // It is compared exactly, not as a ceiling.
  int max_on_runner_thread;
};

TEST(ThreadShortage, LaterTestsGetThreadsAgain) {
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) names.push_back("shortage::t" + std::to_string(100 + i));
  std::vector<vorn_test::TestEntry> entries;
  for (const auto& name : names)
    entries.push_back(test_support::make_entry(name, &test_support::run<sleep_briefly>, "s.cpp"));
  std::vector<const vorn_test::TestEntry*> table;
  for (const auto& e : entries) table.push_back(&e);
  // With a limit of 2 threads no test needs the runner's own thread; with
  // none at all every test runs there.
  for (const SpawnCase c : {SpawnCase{2, 0}, SpawnCase{0, 24}}) {
    // The globals carry over between cases, so each is reset, and runner_thread is taken from this
    // thread because it is the one calling run_main.
    limit = c.limit;
    on_runner_thread = 0;
    runner_thread = pthread_self();
    vorn_test::detail::RunnerContext context;
    // Every variable reads as unset, so nothing in the real environment changes the run.
    context.environment = [](const char*) -> const char* { return nullptr; };
    context.stdout_fd = ::memfd_create("stdout", 0);
    context.stderr_fd = ::memfd_create("stderr", 0);
    // Eight threads are asked for while only two, or none, can exist. EAGAIN must therefore not
    // end the run, and all 24 tests still pass.
    context.thread_functions = {limited_create, counted_join};
    const std::vector<const char*> args{"runner", "--test-threads", "8"};
    EXPECT_EQ(vorn_test::detail::run_main(table, args, context), 0);
    EXPECT_THAT(test_support::read_back(context.stdout_fd), HasSubstr("24 passed; 0 failed;"));
    (void)test_support::read_back(context.stderr_fd);
    EXPECT_EQ(on_runner_thread, c.max_on_runner_thread) << "limit " << c.limit;
    // Back at zero means every thread that was created was also joined.
    EXPECT_EQ(unjoined, 0);
  }
}

// Refuses every thread with EPERM, which is error code 1 in the expected message.
int refused_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EPERM; }

TEST(ThreadShortageDeathTest, OtherSpawnFailuresEndTheRun) {
  // The threadsafe style re-executes the test binary for the child instead of forking a process
  // that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const vorn_test::TestEntry entry =
      test_support::make_entry("spawn::refused", &test_support::run<pass>, "s.cpp");
  const auto run_refused = [&entry] {
    vorn_test::detail::RunnerContext context;
    context.environment = [](const char*) -> const char* { return nullptr; };
    context.stdout_fd = ::memfd_create("stdout", 0);
    context.thread_functions = {refused_create, pthread_join};
    const std::vector<const char*> args{"runner", "--test-threads", "2"};
    const std::vector<const vorn_test::TestEntry*> table{&entry};
    (void)vorn_test::detail::run_main(table, args, context);
  };
  // Exit 101 with the OS error in the message: a failure other than EAGAIN ends the whole run
  // instead of falling back to the runner's thread.
  EXPECT_EXIT(run_refused(), testing::ExitedWithCode(101),
              "failed to spawn thread to run test: Os \\{ code: 1, kind: PermissionDenied");
}

}  // namespace
