/*
 * Picks the table entries a run takes, in table order. An entry must match one of the command
 * line's filters when any are given, match the test engine's filter, match no skip filter, and
 * pass the expected-failure and ignored settings; a shard then keeps every total-th entry that
 * survives. The test engine's filter is also checked against the whole table, so check_selection
 * can refuse a filter that names no test at all, even when sharding leaves a shard empty.
 */
#include "run/selection.hpp"

#include <algorithm>
#include <string>

#include "platform/utf8.hpp"

namespace vorn_test::detail {
namespace {

// Exact mode needs the whole name; otherwise any substring matches, so an empty filter matches
// every name.
bool matches(std::string_view name, const std::string& filter, bool exact) {
  return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

// Each `*` of pattern stands for any run of characters; the rest must equal
// the whole name.
bool matches_wildcards(std::string_view name, std::string_view pattern) {
  // A greedy match that, on a mismatch, backs up to the last `*` and lets it swallow one more name
  // character. For name "abcd" and pattern "a*d": `a` matches and `*` is noted; `d` then fails
  // against `b` and against `c`, the star taking each in turn, and finally matches `d`, using up
  // the whole pattern.
  std::size_t at = 0;
  std::size_t star = std::string_view::npos;  // of the last `*` seen
  std::size_t resume = 0;                     // where that `*`'s match ends
  std::size_t i = 0;
  while (at < name.size()) {
    if (i < pattern.size() && pattern[i] == '*') {
      star = i++;
      resume = at;
    } else if (i < pattern.size() && pattern[i] == name[at]) {
      ++i;
      ++at;
    } else if (star != std::string_view::npos) {
      i = star + 1;
      at = ++resume;
    } else {
      return false;
    }
  }
  while (i < pattern.size() && pattern[i] == '*') ++i;
  return i == pattern.size();
}

// The test engine's filter: with a `*`, a pattern over the whole name.
bool matches_required(std::string_view name, const std::string& filter, bool exact) {
  if (filter.find('*') != std::string::npos) return matches_wildcards(name, filter);
  return matches(name, filter, exact);
}

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const std::string& filter) { return matches(name, filter, exact); });
}

bool keeps(const TestEntry& entry, const RunSettings& settings) {
  if (!settings.filters.empty() && !matches_any(entry.name, settings.filters, settings.exact)) {
    return false;
  }
  if (settings.required_filter &&
      !matches_required(entry.name, *settings.required_filter, settings.exact)) {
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
    // The position counts only kept entries, so with total 3 and index 1 the shard takes the 2nd,
    // 5th, 8th and later kept entries.
    if (settings.shard && position++ % settings.shard->total != settings.shard->index) continue;
    const bool ignored = settings.ignored == IgnoredTests::skip && entry->ignore.ignored;
    selection.tests.push_back({entry, ignored});
  }
  // Entries left to other shards count as filtered out too.
  selection.filtered_out = table.size() - selection.tests.size();
  if (settings.required_filter) {
    selection.required_filter_selects_none =
        std::none_of(table.begin(), table.end(), [&](const TestEntry* entry) {
          return matches_required(entry->name, *settings.required_filter, settings.exact);
        });
  }
  return selection;
}

std::expected<void, std::string> check_selection(const Selection& selection,
                                                 const RunSettings& settings,
                                                 std::size_t table_size) {
  if (!selection.required_filter_selects_none) return {};
  return std::unexpected("TESTBRIDGE_TEST_ONLY `" + lossy_utf8(*settings.required_filter) +
                         "` selects no test of this program's table (" +
                         std::to_string(table_size) + " tests)");
}

}  // namespace vorn_test::detail
