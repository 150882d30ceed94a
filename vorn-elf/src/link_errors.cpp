// The module's Link errors: each failure allocates only its message text.
#include "link_errors.hpp"

#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

namespace vorn_elf::detail {
namespace {

// A message of prefix and the number in base: one allocation, for the text.
ElfError numbered_message(std::string_view prefix, std::uint64_t number, int base) {
  char text[96];
  std::memcpy(text, prefix.data(), prefix.size());
  auto [end, ec] = std::to_chars(text + prefix.size(), std::end(text), number, base);
  // Only this std::string allocates. The digits are written after the prefix in the stack buffer,
  // and the message ends at the last digit to_chars wrote.
  return Link{std::string(text, end)};
}

}  // namespace

ElfError link_error(const char* message) { return Link{message}; }

ElfError unknown_relocation(std::uint32_t relocation) {
  return numbered_message("unknown Korvane relocation ", relocation, 10);
}

// Builds the prefix in a second stack buffer, with relocation in decimal and then " value 0x", so
// the value's hex digits follow it. Relocation 3 with value 0x1ff reads "unrepresentable
// relocation type 3 value 0x1ff".
ElfError unrepresentable(std::uint32_t relocation, std::uint64_t value) {
  char prefix[64] = "unrepresentable relocation type ";
  char* cursor = prefix + std::strlen(prefix);
  cursor = std::to_chars(cursor, std::end(prefix), relocation).ptr;
  constexpr std::string_view value_text = " value 0x";
  std::memcpy(cursor, value_text.data(), value_text.size());
  cursor += value_text.size();
  return numbered_message(std::string_view(prefix, cursor), value, 16);
}

ElfError outside_section() { return link_error("relocation outside section"); }

// Each fail_ function turns its error into the failed Result, so an inlined caller can return a
// refusal with a single call.
Result fail_unrepresentable(std::uint32_t relocation, std::uint64_t value) {
  return std::unexpected(unrepresentable(relocation, value));
}

Result fail_unknown(std::uint32_t relocation) {
  return std::unexpected(unknown_relocation(relocation));
}

Result fail_outside() { return std::unexpected(outside_section()); }

Result fail_with(ElfError&& error) { return std::unexpected(std::move(error)); }

}  // namespace vorn_elf::detail
