// The registered tests: the entry pointers that the registration macros
// place in one linker section, sorted by name once.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn_test/vorn_test.hpp"

// Defined by the linker around the section VORN_TEST_DETAIL_SECTION names; weak, so that an
// executable without registered tests links and sees none.
extern "C" {
extern const vorn_test::TestEntry* const __start_vorn_test_registry[] __attribute__((weak));
extern const vorn_test::TestEntry* const __stop_vorn_test_registry[] __attribute__((weak));
}

namespace vorn_test {
namespace {

struct Registry {
  std::vector<const TestEntry*> tests;
  std::string error;  // a refusal of the registrations
};

std::vector<const TestEntry*> section_entries() {
  const auto begin = reinterpret_cast<std::uintptr_t>(__start_vorn_test_registry);
  const auto end = reinterpret_cast<std::uintptr_t>(__stop_vorn_test_registry);
  if (begin == 0 || end <= begin) return {};
  const std::size_t count = (end - begin) / sizeof(const TestEntry*);
  std::vector<const TestEntry*> entries;
  entries.reserve(count);
  // Null pointers are padding between the parts of the section.
  for (std::size_t i = 0; i < count; ++i) {
    if (__start_vorn_test_registry[i] != nullptr) entries.push_back(__start_vorn_test_registry[i]);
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
