// The objects loaded into the process (the executable and its shared
// libraries) and the symbols each defines itself.
#pragma once

#include <vector>

namespace vorn_test::detail {

// The address of the dynamic symbol named symbol in each loaded object that
// defines it itself, in load order; objects that only reach it through
// their dependencies give none.
[[nodiscard]] std::vector<const void*> own_definitions(const char* symbol);

}  // namespace vorn_test::detail
