#include "report/format_table.hpp"

#include <algorithm>
#include <array>

#include "report/formats.hpp"

namespace vorn_test::detail {

namespace {

constexpr auto rows = std::to_array<FormatRow>({
    {{"pretty", false, "one line per test (default)"}, false, &make_pretty_report},
    {{"terse", false, "one character per test"}, false, &make_terse_report},
    {{"json", true, "JSON Lines"}, true, &make_json_report},
    {{"junit", true, "JUnit XML"}, true, &make_junit_report},
});

constexpr auto names = [] {
  std::array<FormatName, rows.size()> out{};
  for (std::size_t i = 0; i < rows.size(); ++i) out[i] = rows[i].name;
  return out;
}();

constexpr auto machine_count = static_cast<std::size_t>(
    std::count_if(rows.begin(), rows.end(), [](const FormatRow& row) { return row.machine; }));

constexpr auto machine_names = [] {
  std::array<std::string_view, machine_count> out{};
  std::size_t at = 0;
  for (const FormatRow& row : rows) {
    if (row.machine) out[at++] = row.name.name;
  }
  return out;
}();

}  // namespace

std::span<const FormatRow> format_rows() noexcept { return rows; }
std::span<const FormatName> format_names() noexcept { return names; }

const FormatRow& format_row(std::string_view name) noexcept {
  for (const FormatRow& row : rows) {
    if (row.name.name == name) return row;
  }
  return rows.front();
}

std::span<const std::string_view> machine_format_names() noexcept { return machine_names; }

}  // namespace vorn_test::detail
