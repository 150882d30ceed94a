// The registered tests: the records that the registration macros place in
// one linker section, named and made test entries once, sorted by name.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_test/detail/registration.hpp"
#include "vorn_test/vorn_test.hpp"

using vorn_test::detail::Record;

// Defined by the linker around the section VORN_TEST_DETAIL_SECTION names; weak, so that an
// executable without registered tests links and sees none.
extern "C" {
extern const Record* const __start_vorn_test_registry[] __attribute__((weak));
extern const Record* const __stop_vorn_test_registry[] __attribute__((weak));
}

namespace vorn_test {
namespace {

std::string_view view(detail::Text text) { return {text.chars, text.length}; }

struct Registry {
  std::deque<std::string> names;  // stable storage for the entries' names
  std::deque<TestEntry> entries;
  std::vector<const TestEntry*> tests;
  std::string error;  // a refusal of the registrations
};

std::vector<const Record*> section_records() {
  const auto begin = reinterpret_cast<std::uintptr_t>(__start_vorn_test_registry);
  const auto end = reinterpret_cast<std::uintptr_t>(__stop_vorn_test_registry);
  if (begin == 0 || end <= begin) return {};
  const std::size_t count = (end - begin) / sizeof(const Record*);
  std::vector<const Record*> records;
  records.reserve(count);
  // Null pointers are padding between the parts of the section.
  for (std::size_t i = 0; i < count; ++i) {
    if (__start_vorn_test_registry[i] != nullptr) records.push_back(__start_vorn_test_registry[i]);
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
