/*
 * Lists each loaded object with the address ranges of its PT_LOAD segments. It then looks a symbol
 * up through a handle to that object and keeps the address only when it falls inside that object's
 * own segments. A definition the object reaches through a dependency is dropped this way.
 */
#include "platform/loaded_objects.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <string>
#include <utility>

namespace vorn_test::detail {
namespace {

struct LoadedObject {
  std::string path;                                                 // empty: the executable
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;  // loaded [begin, end)

  [[nodiscard]] bool holds(const void* address) const {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const auto& [begin, end] : segments) {
      if (at >= begin && at < end) return true;
    }
    return false;
  }
};

// A segment's runtime range starts at the load bias plus p_vaddr and spans p_memsz bytes;
// returning 0 lets the iteration go on.
int record_object(dl_phdr_info* info, std::size_t, void* data) {
  LoadedObject object{info->dlpi_name != nullptr ? info->dlpi_name : "", {}};
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    object.segments.emplace_back(begin, begin + header.p_memsz);
  }
  static_cast<std::vector<LoadedObject>*>(data)->push_back(std::move(object));
  return 0;
}

// Collected first: the loader's lock is held while dl_iterate_phdr calls back.
std::vector<LoadedObject> loaded_objects() {
  std::vector<LoadedObject> objects;
  dl_iterate_phdr(&record_object, &objects);
  return objects;
}

// dlsym through a handle searches the object, then its dependencies.
const void* lookup(const LoadedObject& object, const char* symbol) {
  // RTLD_NOLOAD returns a handle only for an object already loaded, and a null path gives the
  // executable; dlclose drops just the reference added here.
  void* handle =
      dlopen(object.path.empty() ? nullptr : object.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;  // the vDSO, which has no file
  const void* found = dlsym(handle, symbol);
  dlclose(handle);
  // For example, an address inside a dependency's segments fails holds() and gives nullptr.
  return found != nullptr && object.holds(found) ? found : nullptr;
}

}  // namespace

std::vector<const void*> own_definitions(const char* symbol) {
  std::vector<const void*> found;
  for (const LoadedObject& object : loaded_objects()) {
    if (const void* address = lookup(object, symbol)) found.push_back(address);
  }
  return found;
}

}  // namespace vorn_test::detail
