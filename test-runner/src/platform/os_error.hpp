// Rendering of an operating-system error: code, kind and message.
#pragma once

#include <string>

namespace vorn_test::detail {

// e.g. Os { code: 32, kind: BrokenPipe, message: "Broken pipe" }
[[nodiscard]] std::string render_os_error(int code);

}  // namespace vorn_test::detail
