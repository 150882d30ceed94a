// apply_relocation, read_u32, write, align and align_address on decoded
// arguments: never a crash, failures leave the image alone with one of the
// known messages, successes change only the field. The relocation queries
// keep their laws: check agrees with apply, the range holds exactly what
// check accepts, and decode gives back what apply stored.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "relocation_checks.hpp"
#include "support/relocation_model.hpp"
#include "support/relocation_types.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using namespace vorn_elf;
using fuzz::decode_offset;
using fuzz::message_of;
using fuzz::require;

// Accepts lowercase hex digits with no leading zero, though "0" alone passes; an empty string is
// refused.
bool is_hex_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// True only for the three message shapes this fuzzer accepts from a failed apply of type: outside
// the section, an unknown type, or an unrepresentable value written as canonical hex after "0x".
bool is_relocation_message(const std::string& message, std::uint32_t type) {
  const std::string number = std::to_string(type);
  if (message == "relocation outside section" ||
      message == "unknown Korvane relocation " + number) {
    return true;
  }
  const std::string prefix = "unrepresentable relocation type " + number + " value 0x";
  return message.starts_with(prefix) &&
         is_hex_number(std::string_view(message).substr(prefix.size()));
}

// Takes the image by value, so each check starts from the caller's unchanged bytes. A failure must
// leave the image as it was and give a known message. A success must change only the type's field,
// and that field must decode to the number the model encodes for value and base.
void check_apply(std::vector<std::uint8_t> image, std::uint64_t offset, std::uint32_t type,
                 std::uint64_t value, std::uint32_t base) {
  const std::vector<std::uint8_t> before = image;
  auto result = apply_relocation(image, offset, type, value, base);
  if (!result) {
    require(image == before);
    require(is_relocation_message(message_of(result.error()), type));
    return;
  }
  // When the model has no field, the type writes nothing, and only RELOC_NONE may succeed that
  // way.
  const auto field = test_support::field_of(type);
  if (!field) {
    require(type == RELOC_NONE && image == before);
    return;
  }
  require(test_support::only_field_changed(before, image, offset, *field));
  require(test_support::decode_field(type, test_support::load_field(image, offset, field->width)) ==
          test_support::encoded_number(type, value, base));
}

bool accepts(std::uint32_t type, std::uint64_t value, std::uint32_t base) {
  return check_relocation(type, value, base).has_value();
}

// The range must be a progression lowest, lowest + step, and so on up to highest, and check must
// accept exactly its members.
void check_range(std::uint32_t type, std::uint32_t base, std::uint64_t value) {
  const auto range = relocation_range(type, base);
  require(range && range->step != 0 && range->lowest <= range->highest);
  const auto [lowest, highest, step] = *range;
  require((highest - lowest) % step == 0);
  const bool inside = value >= lowest && value <= highest && (value - lowest) % step == 0;
  require(accepts(type, value, base) == inside);
  require(accepts(type, lowest, base) && accepts(type, highest, base));
  // The guards keep lowest - step from wrapping below zero and highest + step from passing
  // UINT64_MAX.
  if (lowest >= step) require(!accepts(type, lowest - step, base));
  if (highest <= UINT64_MAX - step) require(!accepts(type, highest + step, base));
  // For a step above 1 and a value within the range, value rounded down to a member plus one falls
  // off the progression and must be refused. For example, lowest 0x4c000, step 4 and value 0x4c006
  // give 0x4c005.
  if (step > 1 && value >= lowest && value - lowest <= highest - lowest) {
    require(!accepts(type, value - (value - lowest) % step + 1, base));
  }
}

// Checks that the queries agree. An undefined type is refused by all five queries. A defined type
// has a field and a name, apply succeeds exactly when check does and fails with the same message,
// and decode returns what apply stored.
void check_laws(std::vector<std::uint8_t> image, std::uint64_t offset, std::uint32_t type,
                std::uint64_t value, std::uint32_t base) {
  const auto checked = check_relocation(type, value, base);
  const auto field = relocation_field(type);
  if (!test_support::is_defined(type)) {
    require(!checked && !field && !relocation_range(type, base) &&
            !decode_relocation(image, offset, type, base) && !relocation_name(type));
    return;
  }
  require(field.has_value() && relocation_name(type).has_value());
  check_range(type, base, value);
  // Skips apply and decode when the field does not fit at offset. The width test comes first, so
  // image.size() - field->width cannot wrap.
  if (field->width > image.size() || offset > image.size() - field->width) return;
  auto applied = apply_relocation(image, offset, type, value, base);
  require(applied.has_value() == checked.has_value());
  if (!applied) {
    require(message_of(applied.error()) == message_of(checked.error()));
    return;
  }
  const auto decoded = decode_relocation(image, offset, type, base);
  require(decoded.has_value());
  // Zero for RELOC_NONE and value itself for every other type except RELOC_RUN. RELOC_RUN clears
  // the low two bits of the distance from base, so base 0x4c000 and value 0x4c007 give 0x4c004.
  const std::uint64_t expected = type == RELOC_NONE  ? 0
                                 : type == RELOC_RUN ? value - ((value - base) & 3)
                                                     : value;
  require(*decoded == expected);
}

// read_u32 must succeed exactly when four bytes fit at offset, and write exactly when the whole
// span fits. Both fail with "relocation outside section", and a write must copy the bytes into
// place and leave every other byte alone.
void check_access(std::vector<std::uint8_t> image, std::uint64_t offset,
                  std::span<const std::uint8_t> bytes) {
  // The size is tested before subtracting, so the huge offsets from decode_offset cannot make size
  // - 4 or size - bytes.size() wrap.
  const bool word_inside = image.size() >= 4 && offset <= image.size() - 4;
  auto word = read_u32(image, offset);
  require(word.has_value() == word_inside);
  if (!word) require(message_of(word.error()) == "relocation outside section");
  const std::vector<std::uint8_t> before = image;
  const bool range_inside = bytes.size() <= image.size() && offset <= image.size() - bytes.size();
  auto written = write(image, offset, bytes);
  require(written.has_value() == range_inside);
  if (!written) {
    require(image == before && message_of(written.error()) == "relocation outside section");
  } else {
    for (std::size_t i = 0; i < image.size(); ++i) {
      const bool inside = i >= offset && i - offset < bytes.size();
      require(image[i] == (inside ? bytes[i - offset] : before[i]));
    }
  }
}

// On success, align must return the smallest multiple of a power-of-two alignment at or above
// value. align_address, given the low 32 bits of value, only has to land on a multiple at or above
// it. Each failure must carry one of the listed messages.
void check_alignment(std::uint64_t value, std::uint64_t alignment) {
  auto aligned = align(value, alignment);
  if (aligned) {
    require(alignment != 0 && (alignment & (alignment - 1)) == 0);
    require(*aligned >= value && *aligned % alignment == 0 && *aligned - value < alignment);
  } else {
    const std::string& message = message_of(aligned.error());
    require(message == "non-power-of-two section alignment" || message == "alignment overflow");
  }
  const auto address = static_cast<std::uint32_t>(value);
  auto aligned_address = align_address(address, alignment);
  if (aligned_address) {
    require(*aligned_address >= address && *aligned_address % alignment == 0);
  } else {
    const std::string& message = message_of(aligned_address.error());
    require(message == "non-power-of-two section alignment" ||
            message == "aligned address overflow");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto image_size = input.take<std::uint8_t>() % 24;
  const auto type_raw = input.take<std::uint32_t>();
  // Folds the type as take_relocation does in the batch fuzzer.
  const std::uint32_t type = (type_raw & 0x80000000) != 0 ? type_raw : type_raw % 20;
  const auto offset_raw = input.take<std::uint64_t>();
  const auto value = input.take<std::uint64_t>();
  const auto base = input.take<std::uint32_t>();
  const auto alignment_shift = input.take<std::uint8_t>();
  const auto bytes = input.take_bytes(image_size);
  std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  image.resize(image_size);
  const std::uint64_t offset = decode_offset(offset_raw, image.size());

  check_apply(image, offset, type, value, base);
  check_laws(image, offset, type, value, base);
  // At most nine of the remaining bytes go to write, so spans of 0 to 9 bytes are tried against
  // the decoded offset.
  check_access(image, offset, input.rest().first(std::min<std::size_t>(input.rest().size(), 9)));
  // A shift below 64 gives every power of two from 1 to 2^63. Larger shift bytes mix value and the
  // raw offset into an arbitrary alignment, which reaches zero and non-powers of two.
  const std::uint64_t alignment =
      alignment_shift < 64 ? std::uint64_t{1} << alignment_shift : value ^ offset_raw;
  check_alignment(value, alignment);
  return 0;
}
