// The process entry of the vorn_test_main library: runs the registered tests.
#include "platform/runtime_anchor.hpp"
#include "vorn_test/runtime.hpp"
#include "vorn_test/vorn_test.hpp"

#if !VORN_TEST_SHARED
// Every part of the static runtime's interface, linked into the executable.
#define VORN_TEST_DECLARE_ANCHOR(name) extern "C" const char vorn_test_anchor_##name;
VORN_TEST_RUNTIME_ANCHORS(VORN_TEST_DECLARE_ANCHOR)
#define VORN_TEST_ANCHOR_ADDRESS(name) &vorn_test_anchor_##name,
[[gnu::used]] static const char* const vorn_test_anchors[] = {
    VORN_TEST_RUNTIME_ANCHORS(VORN_TEST_ANCHOR_ADDRESS)};
#endif

int main(int argc, char** argv) {
  vorn_test::start(argc, argv);
  vorn_test::test_main_registered();
  return 0;
}
