// Built without exceptions: a skip ends its test as ignored, in process mode
// and on threads, and a failure recorded before it still fails the test.
#include <vorn_test/test.hpp>

namespace nx {

VORN_TEST(a_passes) { vorn_test::check_eq(1, 1); }

VORN_TEST(b_skips) {
  vorn_test::skip("needs a Korvane board");
  vorn_test::check_eq(1, 2);  // never reached
}

VORN_TEST(c_fails_then_skips) {
  vorn_test::expect_eq(1, 2);
  vorn_test::skip("too late");
}

}  // namespace nx
