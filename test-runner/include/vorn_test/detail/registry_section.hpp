// The linker sections that hold an object's registrations, and the name
// under which each object gives their bounds.
#pragma once

// The registration macros place pointers to their test records here, to
// their generators and their run hooks in the two others.
#define VORN_TEST_DETAIL_SECTION "vorn_test_registry"
#define VORN_TEST_DETAIL_GENERATOR_SECTION "vorn_test_generators"
#define VORN_TEST_DETAIL_HOOK_SECTION "vorn_test_run_hooks"

namespace vorn_test::detail {

struct Record;          // registration.hpp
struct GeneratorEntry;  // registry_entries.hpp
struct RunHook;         // registry_entries.hpp

// One object's registry section: [begin, end), with null pointers as
// padding; likewise its generators' and its run hooks' sections.
struct RegistrySection {
  const Record* const* begin;
  const Record* const* end;
  const GeneratorEntry* const* generators_begin;
  const GeneratorEntry* const* generators_end;
  const RunHook* const* hooks_begin;
  const RunHook* const* hooks_end;
};

}  // namespace vorn_test::detail

// Defined in each object that includes vorn_test/test.hpp,
// exported whatever the object's default visibility, so that the runner
// finds every loaded object's own (registry.cpp).
extern "C" {
[[gnu::weak,
  gnu::visibility(
      "default")]] extern const ::vorn_test::detail::RegistrySection vorn_test_registry_section;
}
