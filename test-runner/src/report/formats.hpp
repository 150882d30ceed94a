// The report formats' factories, one per row of the format table; each is
// defined beside its reporter.
#pragma once

#include <memory>

#include "report/format_table.hpp"

namespace vorn_test::detail {

[[nodiscard]] std::unique_ptr<Reporter> make_pretty_report(const ReportContext& context);
[[nodiscard]] std::unique_ptr<Reporter> make_terse_report(const ReportContext& context);
[[nodiscard]] std::unique_ptr<Reporter> make_json_report(const ReportContext& context);
[[nodiscard]] std::unique_ptr<Reporter> make_junit_report(const ReportContext& context);

}  // namespace vorn_test::detail
