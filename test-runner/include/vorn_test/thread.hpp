// Threads started by a test, with the test's output capture.
#pragma once

#include <functional>
#include <thread>

#include "vorn_test/export.hpp"

namespace vorn_test {

namespace detail {
VORN_TEST_EXPORT std::function<void()> bind_capture(std::function<void()> body);
}  // namespace detail

// A std::thread whose std::cout, std::cerr and std::clog go to the
// capture buffer of the test that started it.
template <class F>
std::thread spawn(F&& body) {
  return std::thread(detail::bind_capture(std::function<void()>(std::forward<F>(body))));
}

}  // namespace vorn_test
