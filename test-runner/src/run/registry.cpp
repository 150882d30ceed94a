// The registered tests: the records that the registration macros place in
// a linker section of each object, gathered from every loaded object, named
// and made test entries once, and sorted by name.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loaded_objects.hpp"
#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/registry_section.hpp"
#include "vorn_test/vorn_test.hpp"

using vorn_test::detail::Record;

namespace vorn_test {
namespace {

std::string_view view(detail::Text text) { return {text.chars, text.length}; }

struct Registry {
  std::deque<std::string> names;  // stable storage for the entries' names
  std::deque<TestEntry> entries;
  std::vector<const TestEntry*> tests;
  std::string error;  // a refusal of the registrations
};

// The sections of every loaded object that registers tests. The reference
// names the executable's own where the runner is linked into it statically
// (an executable exports its symbols only to the shared libraries it links).
std::vector<detail::RegistrySection> loaded_sections() {
  std::vector<detail::RegistrySection> sections;
  const auto add = [&](const detail::RegistrySection& section) {
    if (section.begin == nullptr || section.end <= section.begin) return;
    if (std::ranges::find(sections, section.begin, &detail::RegistrySection::begin) !=
        sections.end()) {
      return;
    }
    sections.push_back(section);
  };
  if (&vorn_test_registry_section != nullptr) add(vorn_test_registry_section);
  for (const void* found : detail::own_definitions("vorn_test_registry_section")) {
    add(*static_cast<const detail::RegistrySection*>(found));
  }
  return sections;
}

std::vector<const Record*> section_records() {
  std::vector<const Record*> records;
  for (const auto& section : loaded_sections()) {
    // Null pointers are padding between the parts of a section.
    for (const Record* const* at = section.begin; at != section.end; ++at) {
      if (*at != nullptr) records.push_back(*at);
    }
  }
  return records;
}

// "scope::name", or "scope::name::label" for a row of cases.
std::string registered_name(const Record& record) {
  const std::string function = "vorn_test_scope_" + std::string(view(record.name)) + "(";
  const std::string_view scope =
      view(detail::innermost_namespace(record.signature, detail::Text(function)));
  std::string name = scope.empty() ? std::string() : std::string(scope) + "::";
  name += view(record.name);
  if (record.is_case) name += "::" + std::string(view(record.label));
  return name;
}

TestEntry make_entry(const Record& record, std::string_view name) {
  const detail::Options& options = record.options;
  const auto mode = static_cast<ExpectedFailure::Mode>(options.expected_failure);
  const SourcePosition position{view(record.file), record.line, record.column, record.line,
                                static_cast<std::uint32_t>(record.column + record.name.length)};
  return {name,
          {options.ignored, view(options.ignore_reason)},
          {mode, view(options.expected_message)},
          TestKind::unit,
          position,
          record.run};
}

Registry collect() {
  Registry registry;
  for (const Record* record : section_records()) {
    const std::string& name = registry.names.emplace_back(registered_name(*record));
    registry.tests.push_back(&registry.entries.emplace_back(make_entry(*record, name)));
  }
  std::ranges::sort(registry.tests, {}, &TestEntry::name);
  const auto twice = std::ranges::adjacent_find(registry.tests, {}, &TestEntry::name);
  if (twice != registry.tests.end()) {
    registry.error = "test `" + std::string((*twice)->name) + "` is registered more than once";
  }
  return registry;
}

}  // namespace

std::expected<std::span<const TestEntry* const>, std::string> registered_tests() {
  static const Registry registry = collect();
  if (!registry.error.empty()) return std::unexpected(registry.error);
  return registry.tests;
}

}  // namespace vorn_test
