// The linker section that holds an object's registered tests, and the name
// under which each object gives its bounds.
#pragma once

#include "vorn_test/vorn_test.hpp"

// The registration macros place pointers to their entries here, to their
// generators and their run hooks in the two others.
#define VORN_TEST_DETAIL_SECTION "vorn_test_registry"
#define VORN_TEST_DETAIL_GENERATOR_SECTION "vorn_test_generators"
#define VORN_TEST_DETAIL_HOOK_SECTION "vorn_test_run_hooks"

namespace vorn_test::detail {

struct GeneratorEntry;  // generated.hpp
struct RunHook;         // run_hooks.hpp

// One object's registry section: [begin, end), with null pointers as
// padding; likewise its generators' and its run hooks' sections.
struct RegistrySection {
  const TestEntry* const* begin;
  const TestEntry* const* end;
  const GeneratorEntry* const* generators_begin;
  const GeneratorEntry* const* generators_end;
  const RunHook* const* hooks_begin;
  const RunHook* const* hooks_end;
};

}  // namespace vorn_test::detail

// Defined in each object that includes vorn_test/test.hpp (registration.hpp),
// exported whatever the object's default visibility, so that the runner
// finds every loaded object's own (registry.cpp).
extern "C" {
[[gnu::weak,
  gnu::visibility(
      "default")]] extern const ::vorn_test::detail::RegistrySection vorn_test_registry_section;
}
