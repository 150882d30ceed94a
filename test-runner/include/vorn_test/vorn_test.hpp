// vorn_test: an in-process, parallel unit-test runner driven by a static table.
#pragma once

#include <cstddef>
#include <cstdint>
#if __cplusplus > 202002L
#include <expected>
#endif
#include <span>
#include <string>
#include <string_view>

#include "vorn_test/export.hpp"
#include "vorn_test/outcome.hpp"

namespace vorn_test {

struct SourcePosition {
  std::string_view file;
  std::uint32_t line;
  std::uint32_t column;
  std::uint32_t end_line;
  std::uint32_t end_column;  // just past the name
};

enum class TestKind : std::uint8_t { unit };

struct Ignore {
  bool ignored = false;
  std::string_view reason = {};  // empty: no reason
};

struct ExpectedFailure {
  enum class Mode : std::uint8_t { none, any, with_message };
  Mode mode = Mode::none;
  std::string_view message = {};  // with_message: the failure must contain it
};

// How a test may run beside others: serial, while no other test runs; in a
// group (a non-empty name), while fewer than group_limit of it run.
struct Concurrency {
  bool serial = false;
  std::string_view group = {};
  std::size_t group_limit = 0;
};

struct TestEntry {
  std::string_view name;
  Ignore ignore;
  ExpectedFailure expected_failure;
  TestKind kind;
  SourcePosition position;
  EntryFunction run;
  Concurrency concurrency = {};
};

// Runs or lists the table as the command line says. Returns when every
// selected test passed (or for help and list); otherwise ends the process
// with status 101.
VORN_TEST_EXPORT void run_static_tests(std::span<const TestEntry* const> tests,
                                       std::span<const char* const> args);

// run_static_tests with the arguments recorded by vorn_test::start.
VORN_TEST_EXPORT void test_main_static(std::span<const TestEntry* const> tests);

#if defined(__cpp_lib_expected)  // C++23
// The tests registered with VORN_TEST, VORN_TEST_F and VORN_TEST_CASES
// (vorn_test/test.hpp), in ascending name order; the error names a test
// registered twice.
[[nodiscard]] VORN_TEST_EXPORT std::expected<std::span<const TestEntry* const>, std::string>
registered_tests();
#endif

// test_main_static with the registered tests; a refused registration ends
// the process with an error line and status 101.
VORN_TEST_EXPORT void test_main_registered();

}  // namespace vorn_test
