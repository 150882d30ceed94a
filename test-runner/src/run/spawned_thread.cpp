// Threads started with vorn_test::spawn: they share the starting test's
// capture, name and result.
#include "platform/process_runtime.hpp"
#include "run/failure_report.hpp"
#include "run/running_tests.hpp"
#include "vorn_test/thread.hpp"

namespace vorn_test::detail {

std::function<void()> bind_capture(std::function<void()> body) {
  // The test and capture are taken on the starting thread when the body is wrapped; the returned
  // function then runs on the new thread.
  return [test = current_test(), capture = current_capture(), body = std::move(body)] {
    if (!test) {
      ThreadGuard guard;
      set_current_capture(capture);
      body();
      set_current_capture(nullptr);
      return;
    }
    ThreadGuard guard(test->name());
    set_current_test(test);
    std::optional<Failure> failure = run_reporting(test->name(), [&] {
      body();
      return Outcome::success();
    });
    // A failure of the new thread is marked as a thread failure and kept on the starting test.
    if (failure) {
      failure->kind = FailureKind::thread;
      test->record_thread_failure(std::move(*failure));
    }
    set_current_test(nullptr);
  };
}

}  // namespace vorn_test::detail
