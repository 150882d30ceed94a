// The process runtime's start routine.
#pragma once

#include <span>

#include "vorn_test/export.hpp"

namespace vorn_test {

// Records the arguments, opens /dev/null on closed descriptors 0 to 2,
// ignores SIGPIPE and installs the stack-overflow guard. Call first in main.
VORN_TEST_EXPORT void start(int argc, char** argv);

// In a child process that test code forked (a death test's): the run is
// not this process's, so exit() ends it as asked, and the standard streams
// write to descriptors 1 and 2.
VORN_TEST_EXPORT void leave_run_in_forked_child() noexcept;

// The arguments recorded by start().
[[nodiscard]] VORN_TEST_EXPORT std::span<const char* const> process_args() noexcept;

}  // namespace vorn_test
