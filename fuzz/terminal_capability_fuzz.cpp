// Colour capabilities from crafted terminal descriptions: whatever the check
// accepts, the terminal library expands with one number without reading
// past its parameters or the string (AddressSanitizer watches).
#include <curses.h>
#include <term.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal_capability.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte is the colour number; the rest, up to a NUL, the capability.
  const int colour = data[0] % 16;
  const std::string capability(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!vorn_test::detail::takes_one_number(capability)) return 0;
  if (capability.find("%s") != std::string::npos && capability.find("%%s") == std::string::npos)
    std::abort();  // a string parameter was let through
  const char* expanded = tiparm(capability.c_str(), colour);
  if (expanded != nullptr) {
    volatile std::size_t length = std::string(expanded).size();
    (void)length;
  }
  return 0;
}
