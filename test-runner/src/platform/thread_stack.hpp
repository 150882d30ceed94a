// The memory a test thread runs on, mapped once per scheduler slot and kept
// for the tests the slot runs one after another: a guard page, the thread's
// stack above it and the alternate signal stack above that.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace vorn_test::detail {

inline constexpr std::size_t alternate_stack_size = 64 * 1024;

class ThreadStack {
 public:
  // Holds nothing (mapped() is false) when the memory cannot be had.
  explicit ThreadStack(std::size_t stack_size) noexcept;
  ~ThreadStack();
  ThreadStack(const ThreadStack&) = delete;
  ThreadStack& operator=(const ThreadStack&) = delete;

  [[nodiscard]] bool mapped() const noexcept { return mapping_ != nullptr; }
  // Makes attr start threads on this stack; false, with attr unchanged,
  // when it cannot.
  [[nodiscard]] bool apply_to(pthread_attr_t& attr) const noexcept;

  // The lowest address of the stack, just above its guard page.
  [[nodiscard]] void* low() const noexcept { return stack_; }
  [[nodiscard]] std::size_t guard_size() const noexcept { return guard_size_; }
  [[nodiscard]] void* alternate() const noexcept { return stack_ + stack_size_; }

 private:
  char* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  char* stack_ = nullptr;
  std::size_t stack_size_ = 0;
  std::size_t guard_size_ = 0;
};

}  // namespace vorn_test::detail
