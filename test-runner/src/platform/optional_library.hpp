// A shared library that the runner uses only when a run needs it, loaded
// then and kept for the rest of the process.
#pragma once

#include <initializer_list>

namespace vorn_test::detail {

class OptionalLibrary {
 public:
  // Loads the first of names that the dynamic loader finds; loaded() says
  // whether one was.
  explicit OptionalLibrary(std::initializer_list<const char*> names) noexcept;
  OptionalLibrary(const OptionalLibrary&) = delete;
  OptionalLibrary& operator=(const OptionalLibrary&) = delete;

  [[nodiscard]] bool loaded() const noexcept { return handle_ != nullptr; }

  // The named symbol's address, or null when the library or the symbol is
  // missing.
  [[nodiscard]] void* symbol(const char* name) const noexcept;

  // The named function, or null when the library or the function is missing.
  template <typename Function>
  [[nodiscard]] Function* function(const char* name) const noexcept {
    return reinterpret_cast<Function*>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace vorn_test::detail
