#include "vorn_test/test.hpp"

namespace c::a {
VORN_TEST(parses) {}
}  // namespace c::a

namespace second::dup {
VORN_TEST(same) {}
}  // namespace second::dup

namespace {
VORN_TEST_NAMED("free text fails") { vorn_test::check_eq(1, 2); }
}  // namespace
