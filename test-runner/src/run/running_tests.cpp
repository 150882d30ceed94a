#include "run/running_tests.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/process_end.hpp"

namespace vorn_test::detail {
namespace {

thread_local std::shared_ptr<RunningTest> thread_test;

std::mutex running_lock;
std::vector<RunningTest*> running;

// A lock that a dying thread takes when it can, and goes on without after a
// while: the thread that holds it may never let go.
template <class Lock>
bool lock_for_death(Lock& lock) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The buffer's text, under a "---- {} stdout ----" line when it has a
// heading and any text.
void write_capture(int fd, CaptureBuffer& buffer, std::string_view heading = {}) noexcept {
  const bool locked = lock_for_death(buffer.lock());
  CaptureBuffer::Note note;
  const auto pieces = buffer.unsafe_pieces(note);
  if (!heading.empty() && !pieces[0].empty()) {
    (void)write_all(fd, "---- ");
    (void)write_all(fd, heading);
    (void)write_all(fd, " stdout ----\n");
  }
  for (std::string_view piece : pieces) (void)write_all(fd, piece);
  if (locked) buffer.lock().unlock();
}

}  // namespace

void RunningTest::record_thread_failure(Failure failure) {
  std::lock_guard guard(lock_);
  if (!thread_failure_) thread_failure_ = std::move(failure);
}

std::optional<Failure> RunningTest::thread_failure() {
  std::lock_guard guard(lock_);
  return thread_failure_;
}

void RunningTest::record_check_failure(Failure failure) {
  std::lock_guard guard(lock_);
  check_failures_.push_back(std::move(failure));
}

std::vector<Failure> RunningTest::check_failures() {
  std::lock_guard guard(lock_);
  return check_failures_;
}

void RunningTest::record_skip(std::string reason) {
  std::lock_guard guard(lock_);
  if (!skip_reason_) skip_reason_ = std::move(reason);
}

std::optional<std::string> RunningTest::skip_reason() {
  std::lock_guard guard(lock_);
  return skip_reason_;
}

const std::shared_ptr<RunningTest>& current_test() noexcept { return thread_test; }

void set_current_test(std::shared_ptr<RunningTest> test) noexcept {
  set_current_capture(test ? test->capture() : nullptr);
  thread_test = std::move(test);
}

RunningTestListing::RunningTestListing(RunningTest& test) : test_(test) {
  std::lock_guard guard(running_lock);
  running.push_back(&test_);
}

RunningTestListing::~RunningTestListing() {
  std::lock_guard guard(running_lock);
  running.erase(std::find(running.begin(), running.end(), &test_));
}

void write_running_captures(int fd) noexcept {
  // The list is left locked: no test may leave it while the process ends.
  const bool locked = lock_for_death(running_lock);
  RunningTest* own = thread_test.get();
  for (RunningTest* test : running) {
    if (test != own && test->capture()) write_capture(fd, *test->capture(), test->name());
  }
  if (own != nullptr && own->capture()) write_capture(fd, *own->capture());
  (void)locked;
}

void write_running_captures_at_process_end() noexcept {
  static const bool added = [] {
    add_process_end_hook([](const ProcessEnd&) noexcept { write_running_captures(1); });
    return true;
  }();
  (void)added;
}

std::string running_capture_text(std::string_view name) noexcept {
  // The list stays locked by the dying thread (write_running_captures).
  for (RunningTest* test : running) {
    if (test->name() != name || !test->capture()) continue;
    CaptureBuffer& buffer = *test->capture();
    const bool locked = lock_for_death(buffer.lock());
    std::string text;
#if defined(__cpp_exceptions)
    try {
      CaptureBuffer::Note note;
      for (std::string_view piece : buffer.unsafe_pieces(note)) text += piece;
    } catch (...) {
      // No memory left: the output is on standard output already.
    }
#else
    CaptureBuffer::Note note;
    for (std::string_view piece : buffer.unsafe_pieces(note)) text += piece;
#endif
    if (locked) buffer.lock().unlock();
    return text;
  }
  return {};
}

}  // namespace vorn_test::detail
