// The linker section that holds an object's registered tests, and the name
// under which each object gives its bounds.
#pragma once

// The registration macros place pointers to their records here.
#define VORN_TEST_DETAIL_SECTION "vorn_test_registry"

namespace vorn_test::detail {

struct Record;  // registration.hpp

// One object's registry section: [begin, end), with null pointers as padding.
struct RegistrySection {
  const Record* const* begin;
  const Record* const* end;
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
