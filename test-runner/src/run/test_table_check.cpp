/*
 * Refuses a test table whose names could corrupt a report or the list. check_test_table checks
 * each entry's name in turn, then the group limits through check_groups, then duplicate names, and
 * returns the first refusal it meets. Each refusal quotes the offending text through shown, which
 * makes it valid UTF-8 and writes control characters as escapes, so the message itself prints
 * safely. name_part_fault runs the same UTF-8 and control-character tests on one part of a name.
 */
#include "run/test_table_check.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/utf8.hpp"

namespace vorn_test::detail {
namespace {

// C0, DEL and C1 (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool has_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // A C1 character is found from its lead byte C2 and a next byte of at most 9F. The test relies
    // on the text already being valid UTF-8, which both callers check first.
    if (byte == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f)
      return true;
  }
  return false;
}

// The name with control characters written as \u{..}, for the message.
std::string shown(std::string_view name) {
  // lossy_utf8 runs first, so the escaping below only ever sees valid UTF-8.
  const std::string text = lossy_utf8(name);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    unsigned code = byte;
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      code = static_cast<unsigned char>(text[++i]);
    } else if (byte >= 0x20 && byte != 0x7f) {
      out += text[i];
      continue;
    }
    out += "\\u{";
    // The high and low nibbles become two lowercase hex digits, so 0x7f gives "7f".
    out += "0123456789abcdef"[code >> 4];
    out += "0123456789abcdef"[code & 15];
    out += '}';
  }
  return out;
}

std::string refusal(std::size_t index, std::string_view what) {
  return "invalid test table: entry " + std::to_string(index) + " " + std::string(what);
}

// Every group has one limit, of at least 1.
std::expected<void, std::string> check_groups(std::span<const TestEntry* const> tests) {
  std::vector<const Concurrency*> grouped;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const Concurrency& concurrency = tests[i]->concurrency;
    if (concurrency.group.empty()) continue;
    // A limit of 0 is refused by the entry's index, before limits are compared across entries.
    if (concurrency.group_limit == 0) {
      return std::unexpected(
          refusal(i, "is in the group `" + shown(concurrency.group) + "` with a limit of 0"));
    }
    grouped.push_back(&concurrency);
  }
  // Sorting by group and then by limit puts every entry of a group side by side, so two different
  // limits of one group become adjacent. A group with limits 3 and 2 is reported as "the limits 2
  // and 3".
  std::sort(grouped.begin(), grouped.end(), [](const Concurrency* a, const Concurrency* b) {
    return std::pair(a->group, a->group_limit) < std::pair(b->group, b->group_limit);
  });
  const auto differs = std::adjacent_find(
      grouped.begin(), grouped.end(), [](const Concurrency* a, const Concurrency* b) {
        return a->group == b->group && a->group_limit != b->group_limit;
      });
  if (differs == grouped.end()) return {};
  return std::unexpected("invalid test table: the group `" + shown((*differs)->group) +
                         "` has the limits " + std::to_string((*differs)->group_limit) + " and " +
                         std::to_string(differs[1]->group_limit));
}

}  // namespace

std::string name_part_fault(std::string_view part) {
  if (!is_valid_utf8(part)) return "is not valid UTF-8: `" + shown(part) + "`";
  if (has_control_character(part)) return "has a control character: `" + shown(part) + "`";
  return {};
}

std::expected<void, std::string> check_test_table(std::span<const TestEntry* const> tests) {
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const std::string_view name = tests[i]->name;
    if (name.empty()) return std::unexpected(refusal(i, "has an empty name"));
    if (!is_valid_utf8(name)) {
      return std::unexpected(
          refusal(i, "has a name that is not valid UTF-8: `" + shown(name) + "`"));
    }
    if (has_control_character(name)) {
      return std::unexpected(
          refusal(i, "has a name with a control character: `" + shown(name) + "`"));
    }
    // Only a table row's label comes after the last "::".
    if (name.size() > 2 && name.ends_with("::")) {
      // For example, the name `suite::` is refused as a row of `suite` with an empty label.
      return std::unexpected(refusal(
          i, "is a row of `" + shown(name.substr(0, name.size() - 2)) + "` with an empty label"));
    }
  }
  // Groups are checked only after every name passes, and before duplicates, so a table with both
  // faults reports the group.
  if (auto groups = check_groups(tests); !groups) return groups;
  std::vector<std::string_view> names;
  names.reserve(tests.size());
  for (const TestEntry* entry : tests) names.push_back(entry->name);
  // Sorting makes equal names adjacent. The message names the first duplicate in sorted order,
  // whatever the table order.
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end()) {
    return std::unexpected("invalid test table: the name `" + std::string(*twice) +
                           "` appears more than once");
  }
  return {};
}

}  // namespace vorn_test::detail
