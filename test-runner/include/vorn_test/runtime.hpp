// The process runtime's start routine.
#pragma once

#include <span>

#include "vorn_test/export.hpp"

namespace vorn_test {

// Records the arguments, opens /dev/null on closed descriptors 0 to 2,
// ignores SIGPIPE and installs the stack-overflow guard. Call first in main.
VORN_TEST_EXPORT void start(int argc, char** argv);

// The arguments recorded by start().
[[nodiscard]] VORN_TEST_EXPORT std::span<const char* const> process_args() noexcept;

}  // namespace vorn_test
