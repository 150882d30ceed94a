// Output capture: std::cout, std::cerr and std::clog of a test thread go to
// that test's buffer.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace vorn_test::detail {

class CaptureBuffer {
 public:
  void append(const char* data, std::size_t size);
  [[nodiscard]] std::string take();
  // For a dying process: the lock, and the text without it.
  [[nodiscard]] std::mutex& lock() noexcept { return lock_; }
  [[nodiscard]] const std::string& unsafe_view() const noexcept { return data_; }

 private:
  std::mutex lock_;
  std::string data_;
};

// The calling thread's capture buffer, or null.
[[nodiscard]] const std::shared_ptr<CaptureBuffer>& current_capture() noexcept;
void set_current_capture(std::shared_ptr<CaptureBuffer> buffer) noexcept;

// From the first call on, for the rest of the process, the three standard
// streams write to the calling thread's capture buffer when it has one, and
// straight to descriptor 1 or 2 otherwise, in order with C stdio. The
// stream buffers are never destroyed, so a test may keep rdbuf().
void install_capture_streams();

// Clears the error state and restores the formatting (flags, precision,
// width, fill) that the three standard streams had at install time, so no
// state of one test reaches the next.
void restore_standard_streams() noexcept;

}  // namespace vorn_test::detail
