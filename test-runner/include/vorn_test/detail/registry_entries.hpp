// The registrations that are not tests: generators of tests and run
// hooks, as the macros place them and the runner reads them.
#pragma once

#include <cstddef>

#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/text.hpp"

namespace vorn_test::detail {

// The rows of one generated test, kept for the life of the process.
class GeneratedRows {
 public:
  virtual ~GeneratedRows() = default;
  [[nodiscard]] virtual std::size_t size() const = 0;
  [[nodiscard]] virtual Text label(std::size_t row) const = 0;
  virtual void run(std::size_t row) const = 0;
};

struct GeneratorEntry {
  Record test;                   // the name before the labels, options, position
  GeneratedRows* (*generate)();  // new rows; throws what the generator throws
};

struct RunHook {
  enum class Stage : unsigned char { setup, teardown, listener };  // listener: VORN_TEST_LISTENER
  Record record;  // the name and position
  Stage stage;
  void (*run)();
};

}  // namespace vorn_test::detail
