// When and where a run happens, as the machine reports state it.
#pragma once

#include <chrono>
#include <string>

namespace vorn_test::detail {

// e.g. "2026-01-31T09:05:00Z" (UTC, ISO 8601, whole seconds).
[[nodiscard]] std::string utc_timestamp(std::chrono::system_clock::time_point when);

// The machine's host name; "localhost" when it has none.
[[nodiscard]] std::string host_name();

}  // namespace vorn_test::detail
