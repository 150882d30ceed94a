// What a test's entry function returns, without the string headers.
#pragma once

#include <cstddef>

#include "vorn_test/detail/text.hpp"
#include "vorn_test/export.hpp"

namespace vorn_test {

// Owned text that converts to and from the standard string types.
class VORN_TEST_EXPORT Message {
 public:
  Message() noexcept = default;
  Message(const char* text, std::size_t size);
  Message(detail::Text text) : Message(text.chars, text.length) {}
  Message(const char* text) : Message(detail::Text(text)) {}
  template <detail::string_shape S>
  Message(const S& text) : Message(text.data(), text.size()) {}
  Message(const Message& other);
  Message(Message&& other) noexcept;
  Message& operator=(const Message& other);
  Message& operator=(Message&& other) noexcept;
  ~Message();

  [[nodiscard]] const char* data() const noexcept { return chars_ != nullptr ? chars_ : ""; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  // To std::string, std::string_view and the like.
  template <detail::string_shape S>
  operator S() const {
    return S(data(), size());
  }

 private:
  char* chars_ = nullptr;
  std::size_t size_ = 0;
};

// What an entry function returns.
struct Outcome {
  bool passed = true;
  Message message;  // failure text, if any

  static Outcome success() { return {}; }
  static Outcome failure(Message text) { return {false, static_cast<Message&&>(text)}; }
};

using EntryFunction = Outcome (*)();

}  // namespace vorn_test
