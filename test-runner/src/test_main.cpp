// The process entry of the vorn_test_main library: runs the registered tests.
#include "vorn_test/runtime.hpp"
#include "vorn_test/vorn_test.hpp"

int main(int argc, char** argv) {
  vorn_test::start(argc, argv);
  vorn_test::test_main_registered();
  return 0;
}
