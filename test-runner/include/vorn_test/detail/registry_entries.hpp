// The registrations that are not tests: generators of tests and run
// hooks, as the macros place them and the runner reads them.
#pragma once

#include <cstddef>
#include <string_view>

#include "vorn_test/vorn_test.hpp"

namespace vorn_test::detail {

// The rows of one generated test, kept for the life of the process.
class GeneratedRows {
 public:
  virtual ~GeneratedRows() = default;
  [[nodiscard]] virtual std::size_t size() const = 0;
  [[nodiscard]] virtual std::string_view label(std::size_t row) const = 0;
  virtual void run(std::size_t row) const = 0;
};

struct GeneratorEntry {
  TestEntry test;                // the name before the labels, options, position
  GeneratedRows* (*generate)();  // new rows; throws what the generator throws
};

struct RunHook {
  enum class Stage : unsigned char { setup, teardown };
  std::string_view name;
  Stage stage;
  void (*run)();
  SourcePosition position;
};

}  // namespace vorn_test::detail
