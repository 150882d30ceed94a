// A generator of SCALE_ROWS rows (100000 by default) and a test whose
// passes meet SCALE_SECTIONS sections in a loop, one per data row (2000 by
// default): `--list` times the generator's rows, `--exact
// scale::section_per_row` the passes.
#include <cstdlib>
#include <string>
#include <vector>

#include "vorn_test/test.hpp"

namespace {

std::size_t env_size(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtoull(value, nullptr, 10) : fallback;
}

struct Row {
  std::string label;
};

std::vector<Row> rows() {
  std::vector<Row> made(env_size("SCALE_ROWS", 100000));
  for (std::size_t i = 0; i < made.size(); ++i) made[i].label = "row " + std::to_string(i);
  return made;
}

const std::vector<Row>& section_rows() {
  static const std::vector<Row> made = [] {
    std::vector<Row> list(env_size("SCALE_SECTIONS", 2000));
    for (std::size_t i = 0; i < list.size(); ++i) list[i].label = "row " + std::to_string(i);
    return list;
  }();
  return made;
}

}  // namespace

namespace scale {

VORN_TEST_GENERATED(generated_row, rows, row) { vorn_test::check(!row.label.empty(), "label"); }

VORN_TEST(section_per_row) {
  for (const Row& row : section_rows()) {
    VORN_SECTION(row.label) { vorn_test::check(!row.label.empty(), "label"); }
  }
}

}  // namespace scale
