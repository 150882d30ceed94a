// Output capture: std::cout, std::cerr and std::clog of a test thread go to
// that test's buffer.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorn_test::detail {

// A test's output, bounded however much it prints: the first head_limit
// bytes and the last tail_limit bytes, with a line that counts the bytes
// left out between them.
class CaptureBuffer {
 public:
  static constexpr std::size_t default_limit = std::size_t{1} << 20;

  explicit CaptureBuffer(std::size_t head_limit = default_limit,
                         std::size_t tail_limit = default_limit)
      : head_limit_(head_limit), tail_limit_(tail_limit) {}

  void append(const char* data, std::size_t size);
  void append(std::string_view text) { append(text.data(), text.size()); }
  [[nodiscard]] std::string take();
  // For a dying process: the lock, and the pieces of the text without it
  // (the tail in two parts: it is kept as a ring).
  [[nodiscard]] std::mutex& lock() noexcept { return lock_; }
  using Note = std::array<char, 64>;
  [[nodiscard]] std::array<std::string_view, 4> unsafe_pieces(Note& note) const noexcept;

 private:
  [[nodiscard]] std::string text_locked() const;

  std::size_t head_limit_;
  std::size_t tail_limit_;
  std::mutex lock_;
  std::string head_;
  std::string tail_;  // a ring of at most tail_limit_ bytes once full
  std::size_t tail_start_ = 0;
  std::size_t left_out_ = 0;
};

// The line that stands for bytes of output left out, "\n[... N bytes of
// output left out ...]\n", written into note without allocating.
[[nodiscard]] std::string_view left_out_note(std::size_t bytes, CaptureBuffer::Note& note) noexcept;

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
