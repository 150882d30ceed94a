// The registered tests: the entry pointers that the registration macros
// place in a linker section of each object, gathered from every loaded
// object and sorted by name once.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/loaded_objects.hpp"
#include "vorn_test/detail/registry_section.hpp"
#include "vorn_test/vorn_test.hpp"

namespace vorn_test {
namespace {

struct Registry {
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

std::vector<const TestEntry*> section_entries() {
  std::vector<const TestEntry*> entries;
  for (const auto& section : loaded_sections()) {
    // Null pointers are padding between the parts of a section.
    for (const TestEntry* const* at = section.begin; at != section.end; ++at) {
      if (*at != nullptr) entries.push_back(*at);
    }
  }
  return entries;
}

Registry collect() {
  Registry registry{section_entries(), {}};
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
