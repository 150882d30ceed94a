/*
 * Holds the report formats in one constant table and derives from it, at compile time, the list of
 * names and the list of machine formats. Adding a row updates every view.
 */
#include "report/format_table.hpp"

#include <algorithm>
#include <array>

#include "report/formats.hpp"

namespace vorn_test::detail {

namespace {

constexpr auto rows = std::to_array<FormatRow>({
    {{"pretty", false, "one line per test (default)"}, Document::none, &make_pretty_report},
    {{"terse", false, "one character per test"}, Document::none, &make_terse_report},
    {{"json", true, "JSON Lines"}, Document::stream, &make_json_report},
    {{"junit", true, "JUnit XML"}, Document::whole, &make_junit_report},
});

constexpr auto names = [] {
  std::array<FormatName, rows.size()> out{};
  for (std::size_t i = 0; i < rows.size(); ++i) out[i] = rows[i].name;
  return out;
}();

// Counted first because the machine array's size must be a constant; with this table it is 2.
constexpr auto machine_count = static_cast<std::size_t>(std::count_if(
    rows.begin(), rows.end(), [](const FormatRow& row) { return row.document != Document::none; }));

constexpr auto machine = [] {
  std::array<MachineFormat, machine_count> out{};
  std::size_t at = 0;
  for (const FormatRow& row : rows) {
    if (row.document != Document::none) {
      // The whole-document flag is true only for Document::whole, so json gets false and junit
      // true.
      out[at++] = {row.name.name, row.document == Document::whole};
    }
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
  // Falls back to the first row, pretty.
  return rows.front();
}

std::span<const MachineFormat> machine_formats() noexcept { return machine; }

}  // namespace vorn_test::detail
