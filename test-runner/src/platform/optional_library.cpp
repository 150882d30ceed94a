/*
 * Tries each name with dlopen in order and keeps the first handle obtained; no code here closes
 * it, and symbol() looks names up only through it.
 */
#include "platform/optional_library.hpp"

#include <dlfcn.h>

namespace vorn_test::detail {

OptionalLibrary::OptionalLibrary(std::initializer_list<const char*> names) noexcept {
  for (const char* name : names) {
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return;
  }
}

void* OptionalLibrary::symbol(const char* name) const noexcept {
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace vorn_test::detail
