// The field layouts of the Korvane relocation types. relocation_types.def
// gives each type a layout and its parameters; FieldLayout names what a
// layout holds. Everything here is inlined into the operations, where the
// parameters are constants.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <span>

#include "image_bytes.hpp"
#include "link_errors.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::detail {

constexpr std::uint64_t low_mask(unsigned bits) noexcept {
  return bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
}

// value < 2^bits.
constexpr bool fits_unsigned(std::uint64_t value, unsigned bits) noexcept {
  return bits >= 64 || value >> bits == 0;
}

// value is a multiple of 2^shift.
constexpr bool multiple_of(std::uint64_t value, unsigned shift) noexcept {
  return (value & low_mask(shift)) == 0;
}

// The outcome of a type's value tests: the number to store, or, when the
// value is refused, the number its message shows.
struct Encoded {
  std::uint64_t number;
  bool fits;
};

// A type's value tests and store as numbers, for the batch: every type's
// step is the same arithmetic on these, with no branch on the type. With
// value' = value less the image base where image_relative, the value fits
// when value' does not wrap, the aligned value (value, or value' where
// align_relative) has none of align_mask's bits, and number = value' >> shift
// is at most max_number. The field is number's low_part bits in place and
// its high_part bits moved up by high_move, within mask of the 8 bytes at
// the offset. known is false for a type without a layout.
struct FieldPatch {
  std::uint64_t mask = 0;
  std::uint64_t max_number = 0;
  std::uint64_t low_part = 0;
  std::uint32_t high_part = 0;
  std::uint8_t shift = 0;
  std::uint8_t high_move = 0;
  std::uint8_t align_mask = 0;
  bool known = false;
  bool image_relative = false;
  bool align_relative = false;
};

// What a layout holds: the type's value tests (encode: the number to store,
// or the number a refusal shows), the store of that number into its field
// (store), the number a field holds (number_at), the values it accepts
// (range) and its description (field).
template <class Layout>
concept FieldLayout = requires(
    const Layout layout, std::span<std::uint8_t> image, const std::uint8_t* at,
    std::uint64_t offset, std::uint32_t relocation, std::uint64_t value, std::uint32_t image_base) {
  { layout.encode(value, image_base) } -> std::same_as<Encoded>;
  { layout.store(image, offset, relocation, value) } -> std::same_as<Result>;
  { layout.number_at(at) } -> std::same_as<std::uint64_t>;
  { layout.range(image_base) } -> std::same_as<RelocationRange>;
  { layout.field() } -> std::same_as<RelocationField>;
};

// A value divided by 2^shift into a field of bits bits.
constexpr Encoded scale_down(std::uint64_t value, unsigned shift, unsigned bits) noexcept {
  if (!multiple_of(value, shift)) return {value, false};
  value >>= shift;
  return {value, fits_unsigned(value, bits)};
}

// lowest and the values up to steps multiples of 2^shift above it, as far
// as 64 bits reach.
constexpr RelocationRange stepped_range(std::uint64_t lowest, unsigned shift,
                                        std::uint64_t steps) noexcept {
  const std::uint64_t reachable = (UINT64_MAX - lowest) >> shift;
  return {lowest, lowest + (std::min(steps, reachable) << shift), std::uint64_t{1} << shift};
}

// Replaces the bits of mask in the word at offset with field. One bound
// test serves the read and the write of the same four bytes.
[[gnu::always_inline]] inline Result patch_word(std::span<std::uint8_t> image, std::uint64_t offset,
                                                std::uint32_t mask, std::uint32_t field) {
  if (!field_inside(image.size(), offset, 4)) [[unlikely]]
    return fail_outside();
  std::uint8_t* word = image.data() + offset;
  store_le(word, (load_le<std::uint32_t>(word) & ~mask) | field);
  return {};
}

// RELOC_NONE: no field; every value is accepted and nothing is touched.
struct NoField {
  constexpr Encoded encode(std::uint64_t value, std::uint32_t) const noexcept {
    return {value, true};
  }
  Result store(std::span<std::uint8_t>, std::uint64_t, std::uint32_t, std::uint64_t) const {
    return {};
  }
  constexpr std::uint64_t number_at(const std::uint8_t*) const noexcept { return 0; }
  constexpr RelocationRange range(std::uint32_t) const noexcept { return {0, UINT64_MAX, 1}; }
  constexpr RelocationField field() const noexcept {
    return {.width = 0, .mask = 0, .scale = 1, .image_relative = false};
  }
  constexpr FieldPatch patch() const noexcept {
    return {.mask = 0, .max_number = UINT64_MAX, .low_part = 0, .known = true};
  }
};

// RELOC_8: one byte, stored without write; an offset outside the image is
// refused with the value's message.
struct OneByte {
  constexpr Encoded encode(std::uint64_t value, std::uint32_t) const noexcept {
    return {value, fits_unsigned(value, 8)};
  }
  [[gnu::always_inline]] Result store(std::span<std::uint8_t> image, std::uint64_t offset,
                                      std::uint32_t relocation, std::uint64_t number) const {
    if (offset >= image.size()) [[unlikely]]
      return fail_unrepresentable(relocation, number);
    image[offset] = static_cast<std::uint8_t>(number);
    return {};
  }
  std::uint64_t number_at(const std::uint8_t* at) const noexcept { return *at; }
  constexpr RelocationRange range(std::uint32_t) const noexcept { return {0, low_mask(8), 1}; }
  constexpr RelocationField field() const noexcept {
    return {.width = 1, .mask = low_mask(8), .scale = 1, .image_relative = false};
  }
  constexpr FieldPatch patch() const noexcept {
    return {.mask = low_mask(8), .max_number = low_mask(8), .low_part = low_mask(8), .known = true};
  }
};

// Whole bytes holding the value divided by 2^shift; for an image-relative
// type, the value less the image base, whose alignment is what is tested.
struct WholeBytes {
  unsigned shift = 0;
  unsigned bytes;
  bool image_relative = false;

  constexpr Encoded encode(std::uint64_t value, std::uint32_t image_base) const noexcept {
    if (image_relative) {
      if (value < image_base) return {value, false};
      value -= image_base;
    }
    return scale_down(value, shift, 8 * bytes);
  }
  [[gnu::always_inline]] Result store(std::span<std::uint8_t> image, std::uint64_t offset,
                                      std::uint32_t, std::uint64_t number) const {
    return write_number(image, offset, number, bytes);
  }
  std::uint64_t number_at(const std::uint8_t* at) const noexcept { return load_number(at, bytes); }
  constexpr RelocationRange range(std::uint32_t image_base) const noexcept {
    return stepped_range(image_relative ? image_base : 0, shift, low_mask(8 * bytes));
  }
  constexpr RelocationField field() const noexcept {
    return {.width = bytes,
            .mask = low_mask(8 * bytes),
            .scale = std::uint32_t{1} << shift,
            .image_relative = image_relative};
  }
  constexpr FieldPatch patch() const noexcept {
    return {.mask = low_mask(8 * bytes),
            .max_number = low_mask(8 * bytes),
            .low_part = low_mask(8 * bytes),
            .shift = static_cast<std::uint8_t>(shift),
            .align_mask = static_cast<std::uint8_t>(low_mask(shift)),
            .known = true,
            .image_relative = image_relative,
            .align_relative = true};
  }
};

// The low bits of a word, holding the value divided by 2^shift; the word's
// other bits are kept.
struct LowBits {
  unsigned shift = 0;
  unsigned bits;

  constexpr Encoded encode(std::uint64_t value, std::uint32_t) const noexcept {
    return scale_down(value, shift, bits);
  }
  [[gnu::always_inline]] Result store(std::span<std::uint8_t> image, std::uint64_t offset,
                                      std::uint32_t, std::uint64_t number) const {
    return patch_word(image, offset, static_cast<std::uint32_t>(low_mask(bits)),
                      static_cast<std::uint32_t>(number));
  }
  std::uint64_t number_at(const std::uint8_t* at) const noexcept {
    return load_le<std::uint32_t>(at) & low_mask(bits);
  }
  constexpr RelocationRange range(std::uint32_t) const noexcept {
    return stepped_range(0, shift, low_mask(bits));
  }
  constexpr RelocationField field() const noexcept {
    return {.width = 4,
            .mask = low_mask(bits),
            .scale = std::uint32_t{1} << shift,
            .image_relative = false};
  }
  constexpr FieldPatch patch() const noexcept {
    return {.mask = low_mask(bits),
            .max_number = low_mask(bits),
            .low_part = low_mask(bits),
            .shift = static_cast<std::uint8_t>(shift),
            .align_mask = static_cast<std::uint8_t>(low_mask(shift)),
            .known = true};
  }
};

// RELOC_RUN: the value less the image base, divided by 4, as a 16-bit number
// split over the word: number bits 0-11 stay at word bits 0-11, bits 12-15
// move to word bits 16-19. The alignment is tested on the absolute value,
// and the low bits of the difference are dropped.
struct RunField {
  static constexpr unsigned shift = 2;
  static constexpr unsigned bits = 16;
  static constexpr std::uint32_t low_part = 0b0000'1111'1111'1111;
  static constexpr std::uint32_t high_part = 0b1111'0000'0000'0000;
  static constexpr unsigned high_move = 4;
  static constexpr std::uint32_t word_mask = 0b0000'0000'0000'1111'0000'1111'1111'1111;
  static_assert(word_mask == (low_part | high_part << high_move));

  static constexpr std::uint32_t spread(std::uint32_t number) noexcept {
    return (number & high_part) << high_move | (number & low_part);
  }
  static constexpr std::uint32_t gather(std::uint32_t word) noexcept {
    return (word >> high_move & high_part) | (word & low_part);
  }

  constexpr Encoded encode(std::uint64_t value, std::uint32_t image_base) const noexcept {
    if (!multiple_of(value, shift) || value < image_base) return {value, false};
    const std::uint64_t number = (value - image_base) >> shift;
    return {number, fits_unsigned(number, bits)};
  }
  [[gnu::always_inline]] Result store(std::span<std::uint8_t> image, std::uint64_t offset,
                                      std::uint32_t, std::uint64_t number) const {
    return patch_word(image, offset, word_mask, spread(static_cast<std::uint32_t>(number)));
  }
  std::uint64_t number_at(const std::uint8_t* at) const noexcept {
    return gather(load_le<std::uint32_t>(at));
  }
  // Multiples of 4 from image_base up to image_base + 0x3ffff.
  constexpr RelocationRange range(std::uint32_t image_base) const noexcept {
    const std::uint64_t step_mask = low_mask(shift);
    const std::uint64_t lowest = (image_base + step_mask) & ~step_mask;
    const std::uint64_t highest = (image_base + low_mask(bits + shift)) & ~step_mask;
    return {lowest, highest, step_mask + 1};
  }
  constexpr RelocationField field() const noexcept {
    return {.width = 4, .mask = word_mask, .scale = 1u << shift, .image_relative = true};
  }
  constexpr FieldPatch patch() const noexcept {
    return {.mask = word_mask,
            .max_number = low_mask(bits),
            .low_part = low_part,
            .high_part = high_part,
            .shift = shift,
            .high_move = high_move,
            .align_mask = static_cast<std::uint8_t>(low_mask(shift)),
            .known = true,
            .image_relative = true,
            .align_relative = false};
  }
};

// The value a stored number stands for.
constexpr std::uint64_t restore(const RelocationField& field, std::uint64_t number,
                                std::uint32_t image_base) noexcept {
  return number * field.scale + (field.image_relative ? image_base : 0);
}

// Whether every number a field can hold restores to a value without overflow.
constexpr bool restores_in_range(const RelocationField& field) noexcept {
  const std::uint64_t base_room = field.image_relative ? UINT32_MAX : 0;
  return field.mask <= (UINT64_MAX - base_room) / field.scale;
}

// Whether a layout's field restores in range; a layout that is not a
// FieldLayout is reported by its own assertion alone.
template <class Layout>
constexpr bool decodes_within_64_bits(const Layout& layout) noexcept {
  if constexpr (FieldLayout<Layout>) {
    return restores_in_range(layout.field());
  } else {
    return true;
  }
}

#define VORN_RELOC(name, number, layout, ...)                                                   \
  static_assert(FieldLayout<layout>,                                                            \
                #name ": " #layout                                                              \
                      " is not a FieldLayout (encode, store, number_at, range and field, with " \
                      "the types FieldLayout names)");                                          \
  static_assert(decodes_within_64_bits(layout{__VA_ARGS__}), #name " decodes past 64 bits");
#include "vorn_elf/relocation_types.def"
#undef VORN_RELOC

// act(layout) for the layout of relocation, or unknown() for an undefined type.
template <class Act, class Unknown>
[[gnu::always_inline]] inline auto with_layout(std::uint32_t relocation, Act&& act,
                                               Unknown&& unknown) {
  switch (relocation) {
#define VORN_RELOC(name, number, layout, ...) \
  case name:                                  \
    if constexpr (FieldLayout<layout>) {      \
      return act(layout{__VA_ARGS__});        \
    } else {                                  \
      return unknown(); /* refused above */   \
    }
#include "vorn_elf/relocation_types.def"
#undef VORN_RELOC
    default: return unknown();
  }
}

// The value tests of relocation: then(layout, number) with the number to
// store when value fits, else the refusal. apply and check both take this
// one step, so check succeeds exactly when apply would.
template <class Then>
[[gnu::always_inline]] inline Result encode_checked(std::uint32_t relocation, std::uint64_t value,
                                                    std::uint32_t image_base, Then&& then) {
  return with_layout(
      relocation,
      [&](const auto& layout) __attribute__((always_inline)) {
        const Encoded encoded = layout.encode(value, image_base);
        if (!encoded.fits) [[unlikely]]
          return fail_unrepresentable(relocation, encoded.number);
        return then(layout, encoded.number);
      },
      [&] { return fail_unknown(relocation); });
}

// The patches of all types, by number; the last entry, of no type, stands
// for every number past the table.
inline constexpr std::size_t patch_table_size = 32;
inline constexpr auto patch_table = [] {
  std::array<FieldPatch, patch_table_size> table{};
#define VORN_RELOC(name, number, layout, ...) \
  if constexpr (FieldLayout<layout>) table[number] = layout{__VA_ARGS__}.patch();
#include "vorn_elf/relocation_types.def"
#undef VORN_RELOC
  return table;
}();
#define VORN_RELOC(name, number, ...)                                                   \
  static_assert(number < patch_table_size - 1, #name ": the patch table is too short"); \
  static_assert(!patch_table[number].known || patch_table[number].mask != 0 || number == 0);
#include "vorn_elf/relocation_types.def"
#undef VORN_RELOC

// Applies relocation with its patch when its value fits and its 8 bytes
// lie inside the image; false, touching nothing, otherwise (a refusal, an
// unknown type, a field near the image's end), for the exact step to take.
// The bytes of the 8 outside the field are written back unchanged.
[[gnu::always_inline]] inline bool try_patch(std::span<std::uint8_t> image, std::uint64_t offset,
                                             std::uint32_t relocation, std::uint64_t value,
                                             std::uint32_t image_base) noexcept {
  const FieldPatch& patch =
      patch_table[relocation < patch_table_size - 1 ? relocation : patch_table_size - 1];
  const std::uint64_t base = patch.image_relative ? image_base : 0;
  const std::uint64_t relative = value - base;
  const std::uint64_t aligned = patch.align_relative ? relative : value;
  const std::uint64_t number = relative >> patch.shift;
  const bool applies = patch.known & (value >= base) & ((aligned & patch.align_mask) == 0) &
                       (number <= patch.max_number) & field_inside(image.size(), offset, 8);
  if (!applies) [[unlikely]]
    return false;
  const std::uint64_t field = (number & patch.low_part) | (number & patch.high_part)
                                                              << patch.high_move;
  std::uint8_t* at = image.data() + offset;
  store_le(at, (load_le<std::uint64_t>(at) & ~patch.mask) | field);
  return true;
}

}  // namespace vorn_elf::detail
