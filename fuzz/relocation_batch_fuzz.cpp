// apply_relocations on a decoded batch equals one apply_relocation per
// relocation on a copy of the image: the same bytes, the same count applied
// and examined, and the same failures at the same indices, in order.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "relocation_checks.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using namespace vorn_elf;
using fuzz::decode_offset;
using fuzz::message_of;
using fuzz::require;

// Types with the top bit set stay as drawn and all others fold into 0 to 19, so both small type
// numbers and very large ones occur.
Relocation take_relocation(fuzz::Input& input, std::size_t size) {
  const auto type_raw = input.take<std::uint32_t>();
  const std::uint32_t type = (type_raw & 0x80000000) != 0 ? type_raw : type_raw % 20;
  const std::uint64_t offset = decode_offset(input.take<std::uint32_t>(), size);
  return {offset, type, input.take<std::uint64_t>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  // An image of 0 to 31 bytes, an error limit of 0 to 5 and a 32-bit base, each zero when the
  // input has already run out.
  const std::size_t image_size = input.take<std::uint8_t>() % 32;
  const std::size_t error_limit = input.take<std::uint8_t>() % 6;
  const auto base = input.take<std::uint32_t>();
  const auto bytes = input.take_bytes(image_size);
  std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  // Pads with zeros when the input ended before image_size bytes.
  image.resize(image_size);
  std::vector<Relocation> batch;
  // At most 64 relocations. Each one reads 16 bytes, and a short tail is zero-filled.
  while (!input.rest().empty() && batch.size() < 64) {
    batch.push_back(take_relocation(input, image_size));
  }

  // Reference run: each relocation is applied alone to a copy, and the run counts successes and
  // records the index and message of each failure.
  std::vector<std::uint8_t> single = image;
  std::vector<std::pair<std::size_t, std::string>> failures;
  std::size_t applied = 0;
  // Stays the batch size unless the limit is reached. With a limit of 0, failures.size() is at
  // least 1 after any push and never equals 0, so every relocation is examined.
  std::size_t examined = batch.size();
  for (std::size_t index = 0; index < batch.size(); ++index) {
    const Relocation& r = batch[index];
    auto result = apply_relocation(single, r.offset, r.relocation, r.value, base);
    if (result) {
      ++applied;
      continue;
    }
    failures.emplace_back(index, message_of(result.error()));
    // Stops right after the failure that reaches the limit and counts it as examined: a limit of 2
    // with failures at indices 1 and 3 gives examined 4.
    if (failures.size() == error_limit) {
      examined = index + 1;
      break;
    }
  }

  // The batch call must leave the image byte-for-byte like the reference copy. It must succeed
  // exactly when nothing failed, and then every relocation counts as applied. Otherwise it must
  // report the same counts and the same failures in the same order.
  auto together = apply_relocations(image, batch, base, error_limit);
  require(image == single);
  require(together.has_value() == failures.empty());
  if (together) {
    require(*together == applied && applied == batch.size());
    return 0;
  }
  const RelocationErrors& errors = together.error();
  require(errors.applied == applied && errors.examined == examined);
  require(errors.failures.size() == failures.size());
  for (std::size_t i = 0; i < failures.size(); ++i) {
    require(errors.failures[i].index == failures[i].first);
    require(message_of(errors.failures[i].error) == failures[i].second);
  }
  return 0;
}
