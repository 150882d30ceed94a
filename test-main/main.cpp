// The test executable's process entry.
#include "test_entry.hpp"
#include "vorn_test/runtime.hpp"

int main(int argc, char** argv) {
  vorn_test::start(argc, argv);
  vorn_elf::main();
  return 0;
}
