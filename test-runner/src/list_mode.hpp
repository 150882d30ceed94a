// --list: the selected entries, without running them.
#pragma once

#include "console.hpp"
#include "log_file.hpp"
#include "selection.hpp"

namespace vorn_test::detail {

// Writes the list in format (pretty and junit alike, terse, json) and the
// log's lines; 0 or the errno of a failed log write.
[[nodiscard]] int write_list(const Selection& selection, Format format, Console& console,
                             LogFile& log);

}  // namespace vorn_test::detail
