// The runner's own service threads: detached, named, and with every signal
// blocked, so that test code cannot reach them through one.
#pragma once

#include <cstddef>

namespace vorn_test::detail {

// Starts body(nullptr) on such a thread; stack_size 0 takes the default.
// False when no thread could be made.
[[nodiscard]] bool start_service_thread(void* (*body)(void*), const char* name,
                                        std::size_t stack_size = 0) noexcept;

}  // namespace vorn_test::detail
