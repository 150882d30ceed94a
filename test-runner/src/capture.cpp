/*
 * Routes std::cout, std::cerr and std::clog through a per-thread buffer. CaptureInstall swaps each
 * stream's streambuf for a Redirect, and Redirect sends every write to the calling thread's
 * CaptureBuffer when thread_capture is set, or to the stream's original buffer otherwise. A thread
 * gets its buffer through set_current_capture, and bind_capture carries the spawning thread's
 * buffer into a new thread's body. CaptureBuffer guards appends and takes with its mutex because
 * several threads of one test can share one buffer.
 */
#include "capture.hpp"

#include <iostream>
#include <utility>

#include "process_runtime.hpp"
#include "vorn_test/thread.hpp"

namespace vorn_test::detail {
namespace {

// A shared_ptr, so the thread that set it and every thread started through bind_capture each hold
// a reference to the same buffer.
thread_local std::shared_ptr<CaptureBuffer> thread_capture;

}  // namespace

void CaptureBuffer::append(const char* data, std::size_t size) {
  std::lock_guard guard(lock_);
  data_.append(data, size);
}

std::string CaptureBuffer::take() {
  std::lock_guard guard(lock_);
  // Leaves the buffer empty, so a later take returns only output written after this one.
  return std::exchange(data_, {});
}

const std::shared_ptr<CaptureBuffer>& current_capture() noexcept { return thread_capture; }

void set_current_capture(std::shared_ptr<CaptureBuffer> buffer) noexcept {
  thread_capture = std::move(buffer);
}

// Unbuffered, so that the stream holds no shared put area.
class CaptureInstall::Redirect final : public std::streambuf {
 public:
  // rdbuf(this) returns the previous buffer, which the destructor puts back.
  explicit Redirect(std::ostream& stream) : stream_(stream), original_(stream.rdbuf(this)) {}
  ~Redirect() override { stream_.rdbuf(original_); }

 protected:
  int_type overflow(int_type c) override {
    // An eof argument is a flush request carrying no character; not_eof reports success for it.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    // Checked on each write, so capture or passthrough is decided per thread at write time, not
    // when the Redirect is installed.
    if (CaptureBuffer* buffer = thread_capture.get()) {
      buffer->append(data, static_cast<std::size_t>(size));
      return size;
    }
    return original_->sputn(data, size);
  }

  // Captured output is appended at once, so there is nothing to flush when a buffer is set.
  int sync() override { return thread_capture ? 0 : original_->pubsync(); }

 private:
  std::ostream& stream_;
  std::streambuf* original_;
};

CaptureInstall::CaptureInstall()
    : out_(std::make_unique<Redirect>(std::cout)),
      err_(std::make_unique<Redirect>(std::cerr)),
      log_(std::make_unique<Redirect>(std::clog)) {}

CaptureInstall::~CaptureInstall() = default;

std::function<void()> bind_capture(std::function<void()> body) {
  // thread_capture is read here, on the thread calling bind_capture, so the new thread gets the
  // spawner's buffer, not its own empty one.
  return [buffer = thread_capture, body = std::move(body)] {
    ThreadGuard guard;
    set_current_capture(buffer);
    body();
    set_current_capture(nullptr);
  };
}

}  // namespace vorn_test::detail
