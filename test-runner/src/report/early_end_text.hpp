// What the machine reports say of the tests of a process that ends early.
#pragma once

#include <string>

#include "platform/process_end.hpp"

namespace vorn_test::detail {

// For a test that was running, as the failure's message.
[[nodiscard]] std::string running_test_message(const ProcessEnd& end);
// For a selected test that never started.
[[nodiscard]] std::string not_started_message(const ProcessEnd& end);
// The error type (JUnit) or event (JSON) of a running test.
[[nodiscard]] std::string_view running_test_kind(const ProcessEnd& end) noexcept;

}  // namespace vorn_test::detail
