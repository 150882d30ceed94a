// Owned message text of an outcome.
#include "vorn_test/outcome.hpp"

#include <cstring>
#include <utility>

#include "platform/runtime_anchor.hpp"

namespace vorn_test {

// An empty message keeps chars_ null and allocates nothing; otherwise size bytes are copied, so
// text need not end in a NUL.
Message::Message(const char* text, std::size_t size) : size_(size) {
  if (size == 0) return;
  chars_ = new char[size];
  std::memcpy(chars_, text, size);
}

Message::Message(const Message& other) : Message(other.data(), other.size()) {}

Message::Message(Message&& other) noexcept
    : chars_(std::exchange(other.chars_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Message& Message::operator=(const Message& other) {
  // Copy then move: the temporary's buffer is swapped in by the move assignment, and the old
  // buffer is freed when the temporary is destroyed.
  if (this != &other) *this = Message(other);
  return *this;
}

Message& Message::operator=(Message&& other) noexcept {
  std::swap(chars_, other.chars_);
  std::swap(size_, other.size_);
  return *this;
}

Message::~Message() { delete[] chars_; }

}  // namespace vorn_test

VORN_TEST_RUNTIME_ANCHOR(outcome);
