// The registered tests: the records that the registration macros place in
// a linker section of each object, gathered from every loaded object, named
// and made test entries once with the tests of the generators of another
// section, and sorted by name. The run hooks come from a third section.
#include "run/registry.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/loaded_objects.hpp"
#include "platform/runtime_anchor.hpp"
#include "run/failure_report.hpp"
#include "run/running_tests.hpp"
#include "run/test_names.hpp"
#include "run/test_table_check.hpp"
#include "vorn_test/check.hpp"
#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/registry_entries.hpp"
#include "vorn_test/detail/registry_section.hpp"
#include "vorn_test/detail/sections.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test {
namespace detail {
namespace {

// The non-null pointers between begin and end; null pointers are padding
// between the parts of a section.
template <class T>
std::vector<const T*> section_pointers(const T* const* begin, const T* const* end) {
  std::vector<const T*> pointers;
  // A missing or empty section gives no pointers.
  if (begin == nullptr || end <= begin) return pointers;
  pointers.reserve(static_cast<std::size_t>(end - begin));
  for (const T* const* at = begin; at != end; ++at) {
    if (*at != nullptr) pointers.push_back(*at);
  }
  return pointers;
}

// The sections of every loaded object that registers tests. The reference
// names the executable's own where the runner is linked into it statically
// (an executable exports its symbols only to the shared libraries it links).
std::vector<RegistrySection> loaded_sections() {
  std::vector<RegistrySection> sections;
  // Two views of one object's sections compare equal by their start pointers, so an object reached
  // both through the reference and by lookup is added once.
  const auto same = [](const RegistrySection& a, const RegistrySection& b) {
    return a.begin == b.begin && a.generators_begin == b.generators_begin &&
           a.hooks_begin == b.hooks_begin;
  };
  const auto add = [&](const RegistrySection& section) {
    // An object with none of the three sections adds nothing.
    if (section.begin == nullptr && section.generators_begin == nullptr &&
        section.hooks_begin == nullptr) {
      return;
    }
    for (const RegistrySection& known : sections) {
      if (same(known, section)) return;
    }
    sections.push_back(section);
  };
  if (&vorn_test_registry_section != nullptr) add(vorn_test_registry_section);
  for (const void* found : own_definitions("vorn_test_registry_section")) {
    add(*static_cast<const RegistrySection*>(found));
  }
  return sections;
}

std::string_view view(Text text) { return {text.chars, text.length}; }

// The entry's name views name, which must outlive it; collect passes strings held in the
// registry's deques.
TestEntry make_entry(const Record& record, std::string_view name) {
  const Options& options = record.options;
  const auto mode = static_cast<ExpectedFailure::Mode>(options.expected_failure);
  // The position starts and ends on the record's line, from column to end_column.
  const SourcePosition position{view(record.file), record.line, record.column, record.line,
                                record.end_column};
  return {name,
          {options.ignored, view(options.ignore_reason)},
          {mode, view(options.expected_message)},
          TestKind::unit,
          position,
          record.run,
          {options.serial, view(options.group), options.group_limit},
          options.process_end};
}

struct GeneratedTest {
  std::string name;
  TestEntry entry;
  const GeneratedRows* rows;
  std::size_t row;
};

struct Registry {
  // Deques do not move their elements on emplace_back, so names and entries stay at the addresses
  // that views and tests hold.
  std::deque<std::string> names;  // stable storage for the entries' names
  std::deque<TestEntry> entries;
  std::vector<const TestEntry*> tests;
  std::vector<std::unique_ptr<GeneratedRows>> rows;
  std::vector<std::unique_ptr<GeneratedTest>> generated;  // sorted by name
  std::vector<NamedRunHook> hooks;
  std::string error;  // a refusal of the registrations
};

// Declared here because generate points each generated entry's run at it before its definition.
Outcome run_generated();

std::string generator_refusal(std::string_view test, const std::string& what) {
  return "the generator of `" + std::string(test) + "` " + what;
}

// The tests of one generator's rows, or the refusal of its rows.
std::expected<void, std::string> generate(const GeneratorEntry& generator,
                                          const std::string& prefix, Registry& registry) {
  std::unique_ptr<GeneratedRows> rows;
#if defined(__cpp_exceptions)
  try {
    rows.reset(generator.generate());
  } catch (...) {
    return std::unexpected(generator_refusal(prefix, describe_current_exception()));
  }
#else
  rows.reset(generator.generate());
#endif
  // A generator that yields no rows is refused unless its options allow that; each row then needs
  // a non-empty, well-formed label that no other row of it has.
  if (rows->size() == 0 && !generator.test.options.allow_no_rows) {
    return std::unexpected(generator_refusal(
        prefix, "yielded no rows (vorn_test::allow_no_rows() as an option allows that)"));
  }
  std::unordered_set<std::string_view> labels;
  labels.reserve(rows->size());
  for (std::size_t row = 0; row < rows->size(); ++row) {
    const std::string_view label = view(rows->label(row));
    if (label.empty()) {
      return std::unexpected(
          generator_refusal(prefix, "yielded row " + std::to_string(row) + " with an empty label"));
    }
    if (const std::string fault = name_part_fault(label); !fault.empty()) {
      return std::unexpected(generator_refusal(
          prefix, "yielded row " + std::to_string(row) + " whose label " + fault));
    }
    if (!labels.insert(label).second) {
      return std::unexpected(
          generator_refusal(prefix, "yielded the label `" + std::string(label) + "` twice"));
    }
    // A row's test name is prefix::label; for example prefix math::add and label big give
    // math::add::big, and an empty prefix leaves just the label. Every generated entry runs
    // run_generated, which finds its row by that name.
    auto test = std::make_unique<GeneratedTest>(
        GeneratedTest{prefix.empty() ? std::string(label) : prefix + "::" + std::string(label),
                      make_entry(generator.test, {}), rows.get(), row});
    test->entry.run = &run_generated;
    registry.generated.push_back(std::move(test));
  }
  // Moving the unique_ptr keeps the rows object at its address, so the rows pointers already
  // stored in the generated tests still point at it.
  registry.rows.push_back(std::move(rows));
  return {};
}

Registry collect() {
  Registry registry;
  std::vector<const Record*> records;
  std::vector<const GeneratorEntry*> generators;
  std::vector<const RunHook*> hooks;
  for (const RegistrySection& section : loaded_sections()) {
    for (const Record* record : section_pointers(section.begin, section.end)) {
      records.push_back(record);
    }
    for (const GeneratorEntry* generator :
         section_pointers(section.generators_begin, section.generators_end)) {
      generators.push_back(generator);
    }
    for (const RunHook* hook : section_pointers(section.hooks_begin, section.hooks_end)) {
      hooks.push_back(hook);
    }
  }
  // Generator records are appended after the tests' own, so one call to registered_names names
  // both; index test_count + i is generator i's name.
  const std::size_t test_count = records.size();
  for (const GeneratorEntry* generator : generators) records.push_back(&generator->test);
  const std::vector<std::string> names = registered_names(records);
  for (std::size_t i = 0; i < test_count; ++i) {
    const std::string& name = registry.names.emplace_back(names[i]);
    registry.tests.push_back(&registry.entries.emplace_back(make_entry(*records[i], name)));
  }
  std::vector<const Record*> hook_records;
  for (const RunHook* hook : hooks) hook_records.push_back(&hook->record);
  const std::vector<std::string> hook_names = registered_names(hook_records);
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    registry.hooks.push_back({hook_names[i], hooks[i]->stage, hooks[i]->run});
  }
  for (std::size_t i = 0; i < generators.size(); ++i) {
    // The first refused generator ends collection with error set; registered_tests and
    // registered_run_hooks then give only the error or nothing.
    if (auto made = generate(*generators[i], names[test_count + i], registry); !made) {
      registry.error = made.error();
      return registry;
    }
  }
  for (auto& test : registry.generated) {
    // Names are pointed at only now, once every GeneratedTest is made, each viewing the string
    // that its heap object keeps in place.
    test->entry.name = test->name;
    registry.tests.push_back(&test->entry);
  }
  // generated is sorted by name so run_generated can binary-search it; tests is sorted so that a
  // duplicate name sits right next to its twin.
  std::ranges::sort(registry.generated, {}, &GeneratedTest::name);
  std::ranges::sort(registry.hooks, {}, &NamedRunHook::name);
  std::ranges::sort(registry.tests, {}, &TestEntry::name);
  // Only the first duplicate found is named in the error.
  const auto twice = std::ranges::adjacent_find(registry.tests, {}, &TestEntry::name);
  if (twice != registry.tests.end()) {
    registry.error = "test `" + std::string((*twice)->name) + "` is registered more than once";
  }
  return registry;
}

const Registry& registry() {
  // Collected once, on first use, through the thread-safe initialisation of a function-local
  // static.
  static const Registry registry = collect();
  return registry;
}

void run_generated_pass(const void* test) {
  const auto& generated = *static_cast<const GeneratedTest*>(test);
  generated.rows->run(generated.row);
}

// The generated test that the calling thread runs, found by its name.
Outcome run_generated() {
  // The running test's name is the key, so a row is found only when the calling thread runs a test
  // whose name matches a generated one exactly.
  const std::shared_ptr<RunningTest>& running = current_test();
  const auto& generated = registry().generated;
  const auto found = std::ranges::lower_bound(
      generated, running ? running->name() : std::string_view(), {}, &GeneratedTest::name);
  // running is checked before names are compared; lower_bound was given an empty name when no test
  // runs.
  if (found == generated.end() || !running || (*found)->name != running->name()) {
    return Outcome::failure("a generated test runs only under the runner");
  }
  // The row runs through run_sections, with the GeneratedTest as the opaque argument that
  // run_generated_pass casts back.
  return run_sections(&run_generated_pass, found->get());
}

}  // namespace

std::span<const NamedRunHook> registered_run_hooks() {
  const Registry& registered = registry();
  // Refused registrations give no hooks, so no setup or teardown runs.
  if (!registered.error.empty()) return {};
  return registered.hooks;
}

}  // namespace detail

std::expected<std::span<const TestEntry* const>, std::string> registered_tests() {
  const detail::Registry& registry = detail::registry();
  // The error is copied into the unexpected; the span views the registry's static vector.
  if (!registry.error.empty()) return std::unexpected(registry.error);
  return registry.tests;
}

}  // namespace vorn_test

VORN_TEST_RUNTIME_ANCHOR(registry);
