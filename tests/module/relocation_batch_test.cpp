// apply_relocations: worked batches, the README's example, and a seeded
// property test against the same relocations applied one call at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/relocation_types.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using namespace vorn_elf;
using Bytes = std::vector<std::uint8_t>;
using Batch = std::vector<Relocation>;

// Treats every error as a Link alternative; std::get throws if the error holds another one.
const std::string& message_of(const ElfError& error) { return std::get<Link>(error).message; }

// The batch as a caller would apply it without apply_relocations: one call
// per relocation, stopping once error_limit failures are recorded.
struct Sequence {
  Bytes image;
  // The number of relocations that succeeded.
  std::size_t applied = 0;
  // The number of relocations tried. This is the batch size unless the error limit stopped the run
  // early.
  std::size_t examined = 0;
  // The batch index and Link message of each failure, in order.
  std::vector<std::pair<std::size_t, std::string>> failures;
};

// examined starts at the batch size and is cut to index + 1 only when the limit is reached. The
// limit is compared after a failure is recorded, so an error_limit of 0 never stops this loop.
Sequence apply_one_by_one(Bytes image, const Batch& batch, std::uint32_t base,
                          std::size_t error_limit) {
  Sequence out{std::move(image), 0, batch.size(), {}};
  for (std::size_t index = 0; index < batch.size(); ++index) {
    const Relocation& r = batch[index];
    auto result = apply_relocation(out.image, r.offset, r.relocation, r.value, base);
    if (result) {
      ++out.applied;
      continue;
    }
    out.failures.emplace_back(index, message_of(result.error()));
    if (out.failures.size() == error_limit) {
      out.examined = index + 1;
      break;
    }
  }
  return out;
}

// The outcome of apply_relocations in the same shape.
Sequence apply_batch(Bytes image, const Batch& batch, std::uint32_t base, std::size_t error_limit) {
  Sequence out{std::move(image), 0, 0, {}};
  auto result = apply_relocations(out.image, batch, base, error_limit);
  if (result) {
    // On success the result counts applied relocations. Since none failed, every one was examined,
    // so both fields take that count.
    out.applied = out.examined = *result;
    return out;
  }
  // On failure the error carries the counts and the indexed failures. The messages are pulled out
  // so that the two shapes compare with ==.
  out.applied = result.error().applied;
  out.examined = result.error().examined;
  for (const auto& [index, error] : result.error().failures) {
    out.failures.emplace_back(index, message_of(error));
  }
  return out;
}

// Uses EXPECT rather than ASSERT so every differing part is reported. The property test then stops
// on any of them.
void expect_same(const Sequence& batch, const Sequence& single) {
  EXPECT_EQ(batch.image, single.image);
  EXPECT_EQ(batch.applied, single.applied);
  EXPECT_EQ(batch.examined, single.examined);
  EXPECT_EQ(batch.failures, single.failures);
}

// One batch with its error limit, the expected counts and the failing indices. It is applied to
// eight bytes of 0xa5 at base 0x4c000.
struct BatchCase {
  const char* name;
  Batch batch;
  std::size_t error_limit;
  std::size_t applied;
  std::size_t examined;
  std::vector<std::size_t> failed;  // indices

  friend void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }
};

// On the 8-byte image this batch fails at indices 0, 2, 3 and 5 and applies 1, 4 and 6. Index 3
// puts a 16-bit field at offset 8 and index 5 a 64-bit field at offset 5, both past the end.
const Batch mixed{{0, RELOC_16, 0x10000}, {0, RELOC_32, 0x11223344}, {2, 12, 0},
                  {8, RELOC_16, 1},       {4, RELOC_RUN, 0x4c010},   {5, RELOC_64, 0},
                  {2, RELOC_8, 0x7f}};

class ApplyRelocationsCases : public testing::TestWithParam<BatchCase> {};

TEST_P(ApplyRelocationsCases, AgreesWithOneCallEach) {
  const BatchCase& c = GetParam();
  const Bytes image(8, 0xa5);
  const Sequence batch = apply_batch(image, c.batch, 0x4c000, c.error_limit);
  expect_same(batch, apply_one_by_one(image, c.batch, 0x4c000, c.error_limit));
  EXPECT_EQ(batch.applied, c.applied);
  EXPECT_EQ(batch.examined, c.examined);
  std::vector<std::size_t> failed;
  for (const auto& failure : batch.failures) failed.push_back(failure.first);
  EXPECT_EQ(failed, c.failed);
}

// Trace of limit_two: index 0 fails, index 1 applies, and index 2 fails and reaches the limit. So
// examined is 3, applied is 1, and indices 3 to 6 are never tried.
INSTANTIATE_TEST_SUITE_P(
    Batches, ApplyRelocationsCases,
    testing::Values(
        BatchCase{"empty", {}, no_error_limit, 0, 0, {}},
        BatchCase{
            "all_applied", {{0, RELOC_32, 1}, {4, RELOC_RUN, 0x4c004}}, no_error_limit, 2, 2, {}},
        BatchCase{"every_failure", mixed, no_error_limit, 3, 7, {0, 2, 3, 5}},
        BatchCase{"limit_one", mixed, 1, 0, 1, {0}},  // stops at that failure
        BatchCase{"limit_two", mixed, 2, 1, 3, {0, 2}},
        // Reached at the last failure: the relocation after it is not tried.
        BatchCase{"limit_at_last_failure", mixed, 4, 2, 6, {0, 2, 3, 5}},
        BatchCase{"limit_above_failures", mixed, 9, 3, 7, {0, 2, 3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyRelocations, LaterRelocationsSeeEarlierOnes) {
  // Two word relocations on the same word: the second keeps the bits the
  // first stored outside its own field.
  Bytes image(4, 0);
  // RELOC_32 stores 0xfff00000 as 00 00 f0 ff. RELOC_20 then replaces the low 20 bits with
  // 0xabcde, giving the word 0xfffabcde, that is the bytes de bc fa ff.
  const Batch batch{{0, RELOC_32, 0xfff00000}, {0, RELOC_20, 0xabcde}};
  ASSERT_EQ(apply_relocations(image, batch, 0, no_error_limit), 2u);
  EXPECT_EQ(image, (Bytes{0xde, 0xbc, 0xfa, 0xff}));
}

// The README's example, run as it stands there.
TEST(ApplyRelocations, ReadmeExample) {
  std::ostringstream captured;
  // The example's error output goes to captured so it can be compared, and the old buffer is put
  // back right after the snippet.
  std::streambuf* const cerr_buffer = std::cerr.rdbuf(captured.rdbuf());
  // README: begin
  std::vector<std::uint8_t> text(16, 0);
  const std::uint32_t image_base = 0x4c000;
  const Relocation relocations[] = {
      {.offset = 0, .relocation = RELOC_32, .value = 0x4c010},
      {.offset = 4, .relocation = RELOC_16, .value = 0x12345},
      {.offset = 6, .relocation = RELOC_RUN, .value = 0x50000},
      {.offset = 14, .relocation = RELOC_32, .value = 0x4c020},
      {.offset = 10, .relocation = RELOC_16_IMAGE_S2, .value = 0x4c100},
  };
  // Index 1 fails because 0x12345 is reported as unrepresentable for RELOC_16. Index 3 fails
  // because a word at offset 14 runs past the 16-byte text. The other three apply.
  if (auto applied = apply_relocations(text, relocations, image_base, no_error_limit); !applied) {
    std::cerr << applied.error().applied << " of " << std::size(relocations) << " applied\n";
    for (const auto& [index, error] : applied.error().failures) {
      std::cerr << "relocation " << index << ": " << error << '\n';
    }
  }
  // README: end
  std::cerr.rdbuf(cerr_buffer);
  const std::string output =
      "3 of 5 applied\n"
      "relocation 1: Link(\"unrepresentable relocation type 2 value 0x12345\")\n"
      "relocation 3: Link(\"relocation outside section\")\n";
  EXPECT_EQ(captured.str(), output);

  // Depends on VORN_SOURCE_DIR naming the source tree, since the test reads this very file and the
  // README.
  std::ifstream self(VORN_SOURCE_DIR "/tests/module/relocation_batch_test.cpp");
  std::ifstream readme_file(VORN_SOURCE_DIR "/README.md");
  std::stringstream readme;
  readme << readme_file.rdbuf();
  std::string snippet;
  std::string line;
  bool inside = false;
  // Collects the lines strictly between the markers. The end marker breaks before it is added, and
  // inside turns on only after the begin line has been checked. Each nonempty line loses its
  // two-space indent.
  while (std::getline(self, line)) {
    if (line == "  // README: end") break;
    if (inside) snippet += (line.empty() ? line : line.substr(2)) + '\n';
    if (line == "  // README: begin") inside = true;
  }
  std::istringstream output_lines(output);
  while (std::getline(output_lines, line)) snippet += "// " + line + '\n';
  EXPECT_NE(readme.str().find(snippet), std::string::npos) << "README lacks:\n" << snippet;
}

// Random batches, sized by VORN_RELOCATION_BATCH_CASES (default 10^6).
std::uint64_t batch_cases() {
  const char* text = std::getenv("VORN_RELOCATION_BATCH_CASES");
  // A value that is not a number makes strtoull return 0, which runs no rounds.
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 1'000'000;
}

using Random = std::mt19937_64;

// Picks one of four equally likely kinds: a value from edges, any 64-bit value, a value up to
// 0x7ffff above 0x4c000, or a 20-bit value shifted left by 0 to 5 bits.
std::uint64_t pick_value(Random& random) {
  static constexpr std::uint64_t edges[] = {
      0,        1,        3,          4,           0xff,           0x100,     0xffff,  0x10000,
      0x3fffc,  0x4c000,  0x4c004,    0x50000,     0x8bffc,        0x8c000,   0xfffff, 0x100000,
      0x1fffff, 0x200000, 0xffffffff, 0x100000000, UINT64_MAX - 7, UINT64_MAX};
  switch (random() % 4) {
    case 0: return edges[random() % std::size(edges)];
    case 1: return random();
    case 2: return 0x4c000 + (random() & 0x7ffff);
    default: return (random() & 0xfffff) << (random() % 6);
  }
}

// One offset in eight lies within 8 of UINT64_MAX, and one in eight lands anywhere up to 8 past
// the end. The rest fall inside the image, or are 0 when the image is empty.
std::uint64_t pick_offset(Random& random, std::size_t size) {
  switch (random() % 8) {
    case 0: return UINT64_MAX - random() % 9;
    case 1: return random() % (size + 9);
    default: return size == 0 ? 0 : random() % size;
  }
}

Relocation pick_relocation(Random& random, std::size_t size) {
  static const std::vector<std::uint32_t> undefined = test_support::undefined_types();
  const std::span<const std::uint32_t> defined = test_support::defined_types;
  // Seven relocations in eight use a defined type; the rest use an undefined one.
  const std::uint32_t type = random() % 8 != 0 ? defined[random() % defined.size()]
                                               : undefined[random() % undefined.size()];
  const std::uint64_t offset = pick_offset(random, size);
  return {offset, type, pick_value(random)};
}

TEST(ApplyRelocationsProperty, EqualsOneCallPerRelocation) {
  Random random(0xba7c4);
  const std::uint64_t cases = batch_cases();
  std::uint64_t failures = 0;
  std::uint64_t stopped = 0;
  Batch batch;
  for (std::uint64_t round = 0; round < cases; ++round) {
    // Images hold 0 to 24 random bytes and batches 0 to 12 relocations. The base is 0x4c000 half
    // the time. Half the batches have no limit, and the rest stop after 1 to 4 failures.
    Bytes image(random() % 25);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    batch.resize(random() % 13);
    for (auto& r : batch) r = pick_relocation(random, image.size());
    const auto base = static_cast<std::uint32_t>(random() % 2 == 0 ? 0x4c000 : random());
    const std::size_t error_limit = random() % 2 == 0 ? no_error_limit : 1 + random() % 4;
    // The one-by-one run must come first, because apply_batch takes the image by move.
    const Sequence single = apply_one_by_one(image, batch, base, error_limit);
    const Sequence together = apply_batch(std::move(image), batch, base, error_limit);
    ASSERT_NO_FATAL_FAILURE(expect_same(together, single));
    // Without this check, a nonfatal mismatch from expect_same would let the test go on to later
    // rounds. This stops at the first mismatch and names its round.
    if (testing::Test::HasNonfatalFailure()) FAIL() << "round " << round;
    failures += single.failures.size();
    stopped += single.examined < batch.size();
  }
  // The batches mix successes, failures and stops at the limit.
  if (cases >= 1000) {
    EXPECT_GT(failures, cases);
    EXPECT_GT(stopped, cases / 20);
  }
}

}  // namespace
