// Which parameterised terminal capabilities the runner lets the terminal
// library expand.
#pragma once

#include <string_view>

namespace vorn_test::detail {

// True when capability, expanded with one number, reads no other parameter
// and uses no parameter as a string: only known % sequences, %p1 as the one
// parameter, and no %s or %l. Anything else could make the expansion read
// memory that is not there.
[[nodiscard]] bool takes_one_number(std::string_view capability) noexcept;

}  // namespace vorn_test::detail
