#include "run/selection.hpp"

#include <algorithm>

namespace vorn_test::detail {
namespace {

bool matches(std::string_view name, const std::string& filter, bool exact) {
  return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const std::string& filter) { return matches(name, filter, exact); });
}

bool keeps(const TestEntry& entry, const RunSettings& settings) {
  if (!settings.filters.empty() && !matches_any(entry.name, settings.filters, settings.exact)) {
    return false;
  }
  if (settings.required_filter && !matches(entry.name, *settings.required_filter, settings.exact)) {
    return false;
  }
  if (matches_any(entry.name, settings.skip, settings.exact)) return false;
  if (settings.exclude_expected_failures &&
      entry.expected_failure.mode != ExpectedFailure::Mode::none) {
    return false;
  }
  return settings.ignored != IgnoredTests::only || entry.ignore.ignored;
}

}  // namespace

Selection select_tests(std::span<const TestEntry* const> table, const RunSettings& settings) {
  Selection selection;
  selection.tests.reserve(table.size());
  std::size_t position = 0;  // among the entries the filters keep
  for (const TestEntry* entry : table) {
    if (!keeps(*entry, settings)) continue;
    if (settings.shard && position++ % settings.shard->total != settings.shard->index) continue;
    const bool ignored = settings.ignored == IgnoredTests::skip && entry->ignore.ignored;
    selection.tests.push_back({entry, ignored});
  }
  selection.filtered_out = table.size() - selection.tests.size();
  return selection;
}

}  // namespace vorn_test::detail
