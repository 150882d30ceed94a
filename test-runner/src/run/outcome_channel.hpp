// The record by which a child hands its test's outcome to the runner.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/results.hpp"

namespace vorn_test::detail {

struct HandedOutcome {
  Status status = Status::failed;
  std::string message;
  std::string output;  // what the test's result holds beyond its process's output
};

[[nodiscard]] std::string encode_outcome(const TestResult& result);
// nullopt unless text is one whole record.
[[nodiscard]] std::optional<HandedOutcome> decode_outcome(std::string_view text);

}  // namespace vorn_test::detail
