// Tests in a library that the test executable never refers to.
#include "vorn_test/test.hpp"

namespace LIBRARY_NAMESPACE {

VORN_TEST(found) { vorn_test::check_eq(2 + 2, 4); }

}  // namespace LIBRARY_NAMESPACE
