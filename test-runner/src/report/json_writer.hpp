// JSON Lines events whose every string is escaped on the way in.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_test::detail {

// One event object: JsonObject("run_started").number("test_count", n).line().
class JsonObject {
 public:
  explicit JsonObject(std::string_view event);

  JsonObject& number(std::string_view key, std::uint64_t value);
  JsonObject& string(std::string_view key, std::string_view value);
  JsonObject& boolean(std::string_view key, bool value);
  // A duration as seconds with six decimals.
  JsonObject& seconds(std::string_view key, std::chrono::nanoseconds duration);

  // The object and a line end.
  [[nodiscard]] std::string line();

 private:
  JsonObject& key(std::string_view name);
  std::string text_;
};

}  // namespace vorn_test::detail
