// What the module knows of a relocation type besides patching it: its name,
// the value its field holds, whether a value fits, its range and its field.
#include <optional>
#include <string_view>

#include "image_bytes.hpp"
#include "link_errors.hpp"
#include "relocation_layouts.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

using Decoded = std::expected<std::uint64_t, ElfError>;

// Failed decodes built out of line, so that the success paths need no frame.
[[gnu::cold, gnu::noinline]] Decoded decode_outside() {
  return std::unexpected(detail::outside_section());
}

[[gnu::cold, gnu::noinline]] Decoded decode_unknown(std::uint32_t relocation) {
  return std::unexpected(detail::unknown_relocation(relocation));
}

}  // namespace

// Each VORN_RELOC entry in the included definition file expands to a case returning its own name
// as a string literal, so any number not listed there falls to nullopt instead of raising an
// error.
std::optional<std::string_view> relocation_name(std::uint32_t relocation) noexcept {
  switch (relocation) {
#define VORN_RELOC(name, number, ...) \
  case name:                          \
    return #name;
#include "vorn_elf/relocation_types.def"
#undef VORN_RELOC
    default: return std::nullopt;
  }
}

std::expected<std::uint64_t, ElfError> decode_relocation(std::span<const std::uint8_t> image,
                                                         std::uint64_t offset,
                                                         std::uint32_t relocation,
                                                         std::uint32_t image_base) {
  // The first lambda gets the layout for a known type and the second supplies the
  // unknown-relocation error, so the image is only ever read inside the first.
  return detail::with_layout(
      relocation,
      [&](const auto& layout) __attribute__((always_inline)) {
        const RelocationField field = layout.field();
        // A zero-width field returns 0 before the bounds check, so such a relocation succeeds even
        // when offset lies past the image end.
        if (field.width == 0) return Decoded{0};  // RELOC_NONE: no field to read
        // The field must fit wholly within image.size() starting at offset before any byte is
        // read.
        if (!detail::field_inside(image.size(), offset, field.width)) [[unlikely]] {
          return decode_outside();
        }
        // The raw number read at offset is passed with image_base to restore, whose result is the
        // returned value.
        return Decoded{detail::restore(field, layout.number_at(image.data() + offset), image_base)};
      },
      [&] { return decode_unknown(relocation); });
}

std::expected<void, ElfError> check_relocation(std::uint32_t relocation, std::uint64_t value,
                                               std::uint32_t image_base) {
  // The callback ignores its arguments and returns an empty Result, and no image is given, so the
  // checks in encode_checked run without writing anything.
  return detail::encode_checked(relocation, value, image_base,
                                [](const auto&, std::uint64_t) { return detail::Result{}; });
}

std::expected<RelocationRange, ElfError> relocation_range(std::uint32_t relocation,
                                                          std::uint32_t image_base) {
  using Range = std::expected<RelocationRange, ElfError>;
  // The range depends on image_base.
  return detail::with_layout(
      relocation, [&](const auto& layout) -> Range { return layout.range(image_base); },
      [&]() -> Range { return std::unexpected(detail::unknown_relocation(relocation)); });
}

std::expected<RelocationField, ElfError> relocation_field(std::uint32_t relocation) {
  using Field = std::expected<RelocationField, ElfError>;
  // Unlike the range, the field needs no image_base.
  return detail::with_layout(
      relocation, [&](const auto& layout) -> Field { return layout.field(); },
      [&]() -> Field { return std::unexpected(detail::unknown_relocation(relocation)); });
}

}  // namespace vorn_elf
