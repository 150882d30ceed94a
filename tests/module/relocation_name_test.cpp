// relocation_name: a name for each defined type and none for the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/relocation_model.hpp"
#include "support/relocation_types.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace vorn_elf;
using test_support::defined_types;
using test_support::type_label;
using test_support::undefined_types;

// Checks fixed names for a few types, then nullopt for every type in undefined_types.
TEST(RelocationName, NamesDefinedTypesOnly) {
  EXPECT_EQ(relocation_name(RELOC_NONE), "RELOC_NONE");
  EXPECT_EQ(relocation_name(7), "RELOC_18_S2");
  EXPECT_EQ(relocation_name(RELOC_RUN), "RELOC_RUN");
  EXPECT_EQ(relocation_name(17), "RELOC_21");
  for (std::uint32_t type : undefined_types()) {
    EXPECT_EQ(relocation_name(type), std::nullopt) << type;
  }
}

// Each defined type must have a name starting with RELOC_ that differs from every name seen before
// it.
TEST(RelocationName, EachDefinedTypeHasItsOwnName) {
  std::vector<std::string_view> names;
  for (std::uint32_t type : defined_types) {
    const auto name = relocation_name(type);
    ASSERT_TRUE(name) << type;
    EXPECT_TRUE(name->starts_with("RELOC_")) << *name;
    // Counts matches among the names already seen, so a repeated name fails at its second
    // occurrence.
    EXPECT_EQ(std::ranges::count(names, *name), 0) << *name;
    names.push_back(*name);
  }
}

}  // namespace
