// Output capture: std::cout, std::cerr and std::clog of a test thread go to
// that test's buffer.
#pragma once

#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

namespace vorn_test::detail {

class CaptureBuffer {
 public:
  void append(const char* data, std::size_t size);
  [[nodiscard]] std::string take();
  // Unlocked view for a dying process.
  [[nodiscard]] const std::string& unsafe_view() const noexcept { return data_; }

 private:
  std::mutex lock_;
  std::string data_;
};

// The calling thread's capture buffer, or null.
[[nodiscard]] const std::shared_ptr<CaptureBuffer>& current_capture() noexcept;
void set_current_capture(std::shared_ptr<CaptureBuffer> buffer) noexcept;

// While alive, the three standard streams write to the calling thread's
// capture buffer when it has one, and to their own buffers otherwise.
class CaptureInstall {
 public:
  CaptureInstall();
  ~CaptureInstall();
  CaptureInstall(const CaptureInstall&) = delete;
  CaptureInstall& operator=(const CaptureInstall&) = delete;

 private:
  class Redirect;
  std::unique_ptr<Redirect> out_, err_, log_;
};

}  // namespace vorn_test::detail
