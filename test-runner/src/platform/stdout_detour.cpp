#include "platform/stdout_detour.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace vorn_test::detail {

StdoutDetour::StdoutDetour(int stderr_fd) noexcept {
  std::fflush(stdout);
  saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(stderr_fd, STDOUT_FILENO) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
}

StdoutDetour::~StdoutDetour() {
  if (saved_ < 0) return;
  // What the tests left in the C and C++ buffers belongs to the detour.
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

}  // namespace vorn_test::detail
