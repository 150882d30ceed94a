// Reading typed fields from a fuzzer's input, zero past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace fuzz {

// Consumes a fuzzer's bytes from the front. Once they run out, every field reads as zero, so
// decoding an input never fails.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  template <class T>
  T take() {
    // Value-initialised so bytes past the input stay zero: with two bytes left,
    // take<std::uint32_t>() copies those two into the first bytes of value and leaves the rest
    // zero.
    T value{};
    const std::size_t n = std::min(sizeof value, rest_.size());
    std::memcpy(&value, rest_.data(), n);
    rest_ = rest_.subspan(n);
    return value;
  }

  // Returns up to count bytes, fewer at the end, as a view into the fuzzer's buffer.
  std::span<const std::uint8_t> take_bytes(std::size_t count) {
    const auto bytes = rest_.first(std::min(count, rest_.size()));
    rest_ = rest_.subspan(bytes.size());
    return bytes;
  }

  std::span<const std::uint8_t> rest() const { return rest_; }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace fuzz
