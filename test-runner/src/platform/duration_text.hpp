// Durations as the reports write them.
#pragma once

#include <charconv>
#include <chrono>
#include <string>

namespace vorn_test::detail {

// A duration in seconds with the given number of decimals, e.g. "0.002".
// The same in every locale.
inline std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char text[48];
  const auto end =
      std::to_chars(text, text + sizeof text, std::chrono::duration<double>(duration).count(),
                    std::chars_format::fixed, decimals);
  return {text, end.ptr};
}

}  // namespace vorn_test::detail
