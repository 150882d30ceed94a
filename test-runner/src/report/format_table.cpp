#include "report/format_table.hpp"

#include <array>
#include <string>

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

}  // namespace

std::span<const FormatRow> format_rows() noexcept { return rows; }
std::span<const FormatName> format_names() noexcept { return names; }

const FormatRow& format_row(std::string_view name) noexcept {
  for (const FormatRow& row : rows) {
    if (row.name.name == name) return row;
  }
  return rows.front();
}

std::string machine_format_list() {
  std::string names;
  for (const FormatRow& row : rows) {
    if (!row.machine) continue;
    if (!names.empty()) names += ", ";
    names += row.name.name;
  }
  return names;
}

const FormatRow* machine_format_named(std::string_view name) noexcept {
  for (const FormatRow& row : rows) {
    if (row.machine && row.name.name == name) return &row;
  }
  return nullptr;
}

}  // namespace vorn_test::detail
