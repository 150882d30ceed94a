// Building synthetic test tables.
#pragma once

#include <string_view>

#include "vorn_test/vorn_test.hpp"

namespace test_support {

// An entry function that runs body and reports success when it returns.
template <void (*body)()>
vorn_test::Outcome run() {
  body();
  return vorn_test::Outcome::success();
}

constexpr vorn_test::TestEntry make_entry(std::string_view name, vorn_test::EntryFunction function,
                                          std::string_view file, vorn_test::Ignore ignore = {},
                                          vorn_test::ExpectedFailure expected = {},
                                          vorn_test::ProcessEnd end = {}) {
  return {name, ignore, expected, vorn_test::TestKind::unit, {file, 1, 1, 1, 2}, function, {}, end};
}

}  // namespace test_support
