// Same-named tests in nested namespaces and free-text names, with
// names_b.cpp holding tests of the same names in other namespaces.
#include "vorn_test/test.hpp"

namespace a {
VORN_TEST(parses) {}
}  // namespace a

namespace b::a {
VORN_TEST(parses) {}
}  // namespace b::a

namespace first::dup {
VORN_TEST(same) {}
}  // namespace first::dup

VORN_TEST_NAMED("parses a line, with spaces") {}

namespace inner {
VORN_TEST_NAMED("Suite.Name") {}
}  // namespace inner

struct Seed {
  int value = 41;
};

VORN_TEST_NAMED_F(Seed, "fixture under free text") { vorn_test::check_eq(++value, 42); }
