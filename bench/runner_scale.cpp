// SCALE_TESTS synthetic tests on the runner library; arguments pass to it.
#include <vector>

#include "scale_spin.hpp"
#include "vorn_test/runtime.hpp"
#include "vorn_test/vorn_test.hpp"

namespace {

// Read by spin_test; main sets it from SCALE_SPIN before test_main_static runs any test.
std::uint64_t spin_iterations = 0;

vorn_test::Outcome spin_test() {
  bench::spin(spin_iterations);
  return vorn_test::Outcome::success();
}

}  // namespace

int main(int argc, char** argv) {
  vorn_test::start(argc, argv);
  spin_iterations = bench::env_number("SCALE_SPIN", 0);
  const std::uint64_t count = bench::env_number("SCALE_TESTS", SCALE_DEFAULT_TESTS);
  // Every name is built before any entry is made, and the vector lives until main returns, so each
  // entry can refer to these strings.
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) names.push_back(bench::test_name(i));
  std::vector<vorn_test::TestEntry> entries;
  entries.reserve(count);
  for (const std::string& name : names) {
    entries.push_back({name,
                       {},
                       {},
                       vorn_test::TestKind::unit,
                       {"bench/runner_scale.cpp", 1, 1, 1, 2},
                       &spin_test});
  }
  // The table holds pointers into entries, so entries must not grow once this loop starts.
  std::vector<const vorn_test::TestEntry*> table;
  for (const auto& entry : entries) table.push_back(&entry);
  // The runner receives only the pointer table; the names and entries it points into live on
  // main's stack for the whole run.
  vorn_test::test_main_static(table);
  return 0;
}
