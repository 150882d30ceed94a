// Files whose existence tells a test engine about the run.
#pragma once

#include <expected>
#include <string>

#include "platform/held_directory.hpp"

namespace vorn_test::detail {

// Creates path or updates its modification time; the error is errno.
[[nodiscard]] std::expected<void, int> touch_file(const std::string& path) noexcept;

// A file that exists from create() until the object ends, which only a run
// that ends normally reaches: a process that dies leaves it behind. Its
// directory is opened at creation, so the working directory does not
// matter, nor does test code that closes its descriptor; a file that exists
// already is not taken (EEXIST).
class PresenceMarker {
 public:
  PresenceMarker() = default;
  ~PresenceMarker();
  PresenceMarker(const PresenceMarker&) = delete;
  PresenceMarker& operator=(const PresenceMarker&) = delete;

  [[nodiscard]] std::expected<void, int> create(const std::string& path) noexcept;

 private:
  HeldDirectory directory_;
  std::string name_;  // empty until created
};

}  // namespace vorn_test::detail
