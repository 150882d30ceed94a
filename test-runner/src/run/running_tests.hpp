// The tests that are running now: the context a test's threads share, and
// the list that a dying process writes the captured output of.
#pragma once

#include <pthread.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capture.hpp"
#include "vorn_test/events.hpp"

namespace vorn_test::detail {

class RunningTest {
 public:
  // Made on the thread that runs the test.
  RunningTest(std::string_view name, std::shared_ptr<CaptureBuffer> capture)
      : name_(name), capture_(std::move(capture)), thread_(pthread_self()) {}

  [[nodiscard]] std::string_view name() const noexcept { return name_; }
  // Null with capture off.
  [[nodiscard]] const std::shared_ptr<CaptureBuffer>& capture() const noexcept { return capture_; }

  // Keeps the first failure of a thread that the test started.
  void record_thread_failure(Failure failure);
  [[nodiscard]] std::optional<Failure> thread_failure();

  // The failed checks of the test and of its threads, in the order they failed.
  void record_check_failure(Failure failure);
  [[nodiscard]] std::vector<Failure> check_failures();

  // A skip ends the test as ignored with its reason; the first one counts.
  void record_skip(std::string reason);
  [[nodiscard]] std::optional<std::string> skip_reason();

  // Whether the calling thread is the one that runs the test.
  [[nodiscard]] bool on_test_thread() const noexcept {
    return pthread_equal(thread_, pthread_self()) != 0;
  }

 private:
  std::string_view name_;
  std::shared_ptr<CaptureBuffer> capture_;
  std::mutex lock_;
  std::optional<Failure> thread_failure_;
  std::vector<Failure> check_failures_;
  std::optional<std::string> skip_reason_;
  pthread_t thread_;
};

// The test that the calling thread runs or was started by, or null.
[[nodiscard]] const std::shared_ptr<RunningTest>& current_test() noexcept;
// Also makes the test's capture buffer the calling thread's.
void set_current_test(std::shared_ptr<RunningTest> test) noexcept;

// Lists the test as running for the lifetime of the object.
class RunningTestListing {
 public:
  explicit RunningTestListing(RunningTest& test);
  ~RunningTestListing();
  RunningTestListing(const RunningTestListing&) = delete;
  RunningTestListing& operator=(const RunningTestListing&) = delete;

 private:
  RunningTest& test_;
};

// For a dying process: writes to fd the captured output of every running
// test, each under a "---- {} stdout ----" line, and that of the calling
// thread's test last and as it is.
void write_running_captures(int fd) noexcept;

// Has write_running_captures(1) run first when the process ends early
// (a process-end hook). Once is enough; later calls do nothing.
void write_running_captures_at_process_end() noexcept;

// For a dying process, after write_running_captures on the same thread:
// what the running test of that name has captured so far, or "".
[[nodiscard]] std::string running_capture_text(std::string_view name) noexcept;

}  // namespace vorn_test::detail
