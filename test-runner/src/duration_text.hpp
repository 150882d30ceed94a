// Durations as the reports write them.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace vorn_test::detail {

// A duration in seconds with the given number of decimals, e.g. "0.002".
inline std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return text;
}

}  // namespace vorn_test::detail
