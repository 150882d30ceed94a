// apply_relocation, apply_relocations, decode_relocation and
// check_relocation against floors that make the same stores as apply with no
// tests: inlined into the loop (also with the batch's look-ahead, as a switch
// on the type and branchless), and behind a call of apply_relocation's shape.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <random>
#include <string>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"

namespace {

using namespace vorn_elf;

// 16 << 20 is 16,777,216 bytes; make_one draws every offset below image_size - 8.
constexpr std::size_t image_size = 16u << 20;

// One generated relocation; base is 0 for every kind except relative, where it is 0x4c000.
struct Case {
  std::uint64_t offset;
  std::uint32_t type;
  std::uint64_t value;
  std::uint32_t base;
};

// Each enumerator's value indexes the six-slot caches in relocations and batch and shifts the
// seed, so the order must stay in step with those arrays.
enum class Kind { bytes, word, split, relative, mixed, failure };

std::size_t relocation_count() {
  const char* text = std::getenv("RELOC_COUNT");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 1'000'000;
}

Case make_one(Kind kind, std::mt19937_64& random) {
  // The highest offset is image_size - 9, so even apply_branchless's 8-byte load and store end
  // inside the image.
  const std::uint64_t offset = random() % (image_size - 8);
  // Picks one listed type uniformly, by the random number modulo the list's length.
  const auto pick = [&](std::initializer_list<std::uint32_t> types) {
    return types.begin()[random() % types.size()];
  };
  switch (kind) {
    case Kind::bytes: {
      const std::uint32_t type = pick({RELOC_8, RELOC_16, RELOC_32, RELOC_64});
      // The mask for the type's width; value = random() & limit, so a RELOC_16 case never exceeds
      // 0xffff.
      const std::uint64_t limit = type == RELOC_8    ? 0xff
                                  : type == RELOC_16 ? 0xffff
                                  : type == RELOC_32 ? 0xffffffff
                                                     : UINT64_MAX;
      return {offset, type, random() & limit, 0};
    }
    case Kind::word: {
      const std::uint32_t type = pick({RELOC_20, RELOC_18_S2, RELOC_19_S2, RELOC_21});
      // Each value fits its field: RELOC_20 below 0x100000, RELOC_21 below 0x200000, and the _S2
      // types multiples of 4 whose quotient fits 18 or 19 bits.
      const std::uint64_t value = type == RELOC_20      ? random() % 0x100000
                                  : type == RELOC_21    ? random() % 0x200000
                                  : type == RELOC_18_S2 ? (random() % 0x40000) << 2
                                                        : (random() % 0x80000) << 2;
      return {offset, type, value, 0};
    }
    // Base 0 and a multiple of 4 below 0x40000, so the stored number is below 0x10000 and fits the
    // split's 16 bits.
    case Kind::split: return {offset, RELOC_RUN, (random() % 0x10000) << 2, 0};
    case Kind::relative: {
      const std::uint32_t base = 0x4c000;
      // value - base is a multiple of 4 below 0x40000 for both types: 0x4c000 + 0x48d0 gives
      // number 0x1234.
      return {offset, pick({RELOC_16_IMAGE_S2, RELOC_RUN}), base + ((random() % 0x10000) << 2),
              base};
    }
    case Kind::mixed: {
      const std::uint32_t type = pick({RELOC_20, RELOC_18_S2});
      return {offset, type, type == RELOC_20 ? random() % 0x100000 : (random() % 0x40000) << 2, 0};
    }
    // Every value is at least 0x10000, above RELOC_16's 16-bit field.
    case Kind::failure: return {offset, RELOC_16, 0x10000 + random() % 0x1000, 0};
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// Built on a kind's first call and kept for the program, so every benchmark of a kind sees the
// same list; the seed 1234 + kind repeats it across runs, and RELOC_COUNT sets its length.
const std::vector<Case>& relocations(Kind kind) {
  static std::vector<Case> cache[6];
  auto& list = cache[static_cast<int>(kind)];
  if (list.empty()) {
    std::mt19937_64 random(1234 + static_cast<int>(kind));
    list.reserve(relocation_count());
    for (std::size_t i = 0; i < relocation_count(); ++i) list.push_back(make_one(kind, random));
  }
  return list;
}

// One image shared by all benchmarks and never reset, so each run patches bytes left by the ones
// before.
std::vector<std::uint8_t>& image() {
  static std::vector<std::uint8_t> bytes(image_size, 0x5a);
  return bytes;
}

// memcpy writes the number's bytes in host order at any alignment.
template <class T>
void store(std::uint8_t* at, T number) {
  std::memcpy(at, &number, sizeof number);
}

std::uint32_t load32(const std::uint8_t* at) {
  std::uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// Reads the 32-bit word, clears the mask's bits and ORs in field; field is not masked here, so it
// must already lie inside the mask.
void patch(std::uint8_t* at, std::uint32_t mask, std::uint32_t field) {
  store(at, (load32(at) & ~mask) | field);
}

// The same stores as apply_relocation, without any test.
void apply_unchecked(std::uint8_t* image, const Case& r) {
  std::uint8_t* at = image + r.offset;
  switch (r.type) {
    case RELOC_8: *at = static_cast<std::uint8_t>(r.value); break;
    case RELOC_16: store(at, static_cast<std::uint16_t>(r.value)); break;
    case RELOC_32: store(at, static_cast<std::uint32_t>(r.value)); break;
    case RELOC_64: store(at, r.value); break;
    case RELOC_20: patch(at, 0xfffff, static_cast<std::uint32_t>(r.value)); break;
    case RELOC_21: patch(at, 0x1fffff, static_cast<std::uint32_t>(r.value)); break;
    case RELOC_18_S2: patch(at, 0x3ffff, static_cast<std::uint32_t>(r.value >> 2)); break;
    case RELOC_19_S2: patch(at, 0x7ffff, static_cast<std::uint32_t>(r.value >> 2)); break;
    // Subtracts the image base, drops the two low bits and stores the quotient as 16 bits.
    case RELOC_16_IMAGE_S2: store(at, static_cast<std::uint16_t>((r.value - r.base) >> 2)); break;
    case RELOC_RUN: {
      const auto number = static_cast<std::uint32_t>((r.value - r.base) >> 2);
      // The number's top four bits move up to bits 16-19 and the low twelve stay: number 0x1234
      // gives field 0x10234 under mask 0x000f0fff.
      patch(at, 0x000f0fff, ((number & 0xf000) << 4) | (number & 0x0fff));
      break;
    }
    // An unknown type stores nothing.
    default: break;
  }
}

// The same stores without a branch on the type: each type's field as a
// row of numbers (mask, shift, the split's moved bits, image-relative), the
// 8 bytes at the offset patched under the mask.
struct Row {
  std::uint64_t mask = 0;
  std::uint8_t shift = 0;
  // Bits of the number moved up by high_move; 0 moves none, so the field is the number itself.
  std::uint32_t high_part = 0;
  std::uint8_t high_move = 0;
  bool image_relative = false;
};

// Built at compile time; a type without an entry keeps mask 0, so apply_branchless leaves its
// bytes as they were.
constexpr auto rows = [] {
  std::array<Row, 32> table{};
  table[RELOC_8] = {.mask = 0xff};
  table[RELOC_16] = {.mask = 0xffff};
  table[RELOC_32] = {.mask = 0xffffffff};
  table[RELOC_64] = {.mask = UINT64_MAX};
  table[RELOC_20] = {.mask = 0xfffff};
  table[RELOC_21] = {.mask = 0x1fffff};
  table[RELOC_18_S2] = {.mask = 0x3ffff, .shift = 2};
  table[RELOC_19_S2] = {.mask = 0x7ffff, .shift = 2};
  table[RELOC_16_IMAGE_S2] = {.mask = 0xffff, .shift = 2, .image_relative = true};
  table[RELOC_RUN] = {
      .mask = 0x000f0fff, .shift = 2, .high_part = 0xf000, .high_move = 4, .image_relative = true};
  return table;
}();

void apply_branchless(std::uint8_t* image, const Case& r) {
  // The & 31 keeps any type inside the 32-entry table.
  const Row& row = rows[r.type & 31];
  const std::uint64_t number = (r.value - (row.image_relative ? r.base : 0)) >> row.shift;
  const std::uint64_t field = (number & ~std::uint64_t{row.high_part}) | (number & row.high_part)
                                                                             << row.high_move;
  std::uint8_t* at = image + r.offset;
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  // Bytes outside the mask keep their old value; with mask 0xffff only the first two bytes change
  // on a little-endian host.
  word = (word & ~row.mask) | (field & row.mask);
  std::memcpy(at, &word, 8);
}

// The batch's relocations, all at the base of the class.
const std::vector<Relocation>& batch(Kind kind) {
  static std::vector<Relocation> cache[6];
  auto& list = cache[static_cast<int>(kind)];
  if (list.empty()) {
    // Filled once from relocations(kind), in the same order, with base dropped.
    for (const Case& r : relocations(kind)) list.push_back({r.offset, r.type, r.value});
  }
  return list;
}

// The floor's stores behind a call of apply_relocation's shape, which the
// compiler may neither inline nor look into.
// Opaque to the optimiser, so the call stays; clang has no noipa.
#if defined(__clang__)
#define VORN_BENCH_OPAQUE [[gnu::noinline]]
#else
#define VORN_BENCH_OPAQUE [[gnu::noipa]]
#endif

// Returns an empty expected, so the floor pays apply_relocation's call and result shape but none
// of its checks.
VORN_BENCH_OPAQUE std::expected<void, ElfError> store_out_of_line(std::span<std::uint8_t> image,
                                                                  std::uint64_t offset,
                                                                  std::uint32_t relocation,
                                                                  std::uint64_t value,
                                                                  std::uint32_t image_base) {
  apply_unchecked(image.data(), {offset, relocation, value, image_base});
  return {};
}

void apply_batch(benchmark::State& state, Kind kind) {
  const auto& list = batch(kind);
  // Every case of a kind has the same base, so the first one stands for the whole list.
  const std::uint32_t base = relocations(kind).front().base;
  std::span<std::uint8_t> bytes(image());
  std::size_t applied = 0;
  for (auto _ : state) {
    // A failed batch adds 0; DoNotOptimize and ClobberMemory keep the count and the image's stores
    // from being dropped as unused.
    applied += apply_relocations(bytes, list, base, no_error_limit).value_or(0);
    benchmark::DoNotOptimize(applied);
    benchmark::ClobberMemory();
  }
  // Items are relocations, iterations times list length, so rates read per relocation.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

void call_floor(benchmark::State& state, Kind kind) {
  const auto& list = relocations(kind);
  std::span<std::uint8_t> bytes(image());
  std::size_t failures = 0;
  for (auto _ : state) {
    for (const Case& r : list) {
      // Counting results with no value uses every call's result, so no call can be removed.
      failures += !store_out_of_line(bytes, r.offset, r.type, r.value, r.base).has_value();
    }
    benchmark::DoNotOptimize(failures);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

void apply_checked(benchmark::State& state, Kind kind) {
  const auto& list = relocations(kind);
  std::span<std::uint8_t> bytes(image());
  std::size_t failures = 0;
  for (auto _ : state) {
    for (const Case& r : list) {
      // The same loop as call_floor but through apply_relocation, so the two differ by its checks.
      failures += !apply_relocation(bytes, r.offset, r.type, r.value, r.base).has_value();
    }
    benchmark::DoNotOptimize(failures);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

void apply_floor(benchmark::State& state, Kind kind) {
  const auto& list = relocations(kind);
  std::uint8_t* bytes = image().data();
  for (auto _ : state) {
    // Nothing is returned to keep alive; ClobberMemory alone makes the stores count.
    for (const Case& r : list) apply_unchecked(bytes, r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

// The floor with the batch's look-ahead: the cache line of the field 16
// relocations on is asked for before this one is stored, so that the cost of
// the checks shows apart from what the look-ahead saves.
template <auto store>
void apply_ahead(benchmark::State& state, Kind kind) {
  constexpr std::size_t distance = 16;
  const auto& list = relocations(kind);
  std::uint8_t* bytes = image().data();
  for (auto _ : state) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The guard stops the look-ahead for the list's last 16 entries; the argument 1 asks for the
      // line for writing.
      if (i + distance < list.size()) __builtin_prefetch(bytes + list[i + distance].offset, 1);
      // store is a compile-time template argument, so this call can be inlined just like
      // apply_floor's.
      store(bytes, list[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

void apply_floor_ahead(benchmark::State& state, Kind kind) {
  apply_ahead<apply_unchecked>(state, kind);
}

// The branchless floor with the batch's look-ahead.
void apply_floor_branchless(benchmark::State& state, Kind kind) {
  apply_ahead<apply_branchless>(state, kind);
}

void decode_fields(benchmark::State& state, Kind kind) {
  const auto& list = relocations(kind);
  // Only reads; the image holds whatever earlier benchmarks stored.
  std::span<const std::uint8_t> bytes(image());
  std::uint64_t sum = 0;
  for (auto _ : state) {
    for (const Case& r : list) {
      const auto value = decode_relocation(bytes, r.offset, r.type, r.base);
      // A failed decode adds 1, so every case feeds the sum.
      sum += value ? *value : 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

void check_values(benchmark::State& state, Kind kind) {
  const auto& list = relocations(kind);
  std::size_t failures = 0;
  for (auto _ : state) {
    for (const Case& r : list) {
      // Touches no image: only the type, value and base go in.
      failures += !check_relocation(r.type, r.value, r.base).has_value();
    }
    benchmark::DoNotOptimize(failures);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

// failure is left out here and registered once, for apply_checked only.
constexpr std::pair<const char*, Kind> classes[] = {{"bytes", Kind::bytes},
                                                    {"word", Kind::word},
                                                    {"split", Kind::split},
                                                    {"relative", Kind::relative},
                                                    {"mixed", Kind::mixed}};

// Eight benchmarks per class, named prefix/class such as unchecked_ahead/split, all reported in
// milliseconds.
int register_all() {
  for (const auto& [name, kind] : classes) {
    benchmark::RegisterBenchmark((std::string("apply/") + name).c_str(), apply_checked, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("unchecked/") + name).c_str(), apply_floor, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("batch/") + name).c_str(), apply_batch, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("unchecked_ahead/") + name).c_str(),
                                 apply_floor_ahead, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("unchecked_branchless/") + name).c_str(),
                                 apply_floor_branchless, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("unchecked_call/") + name).c_str(), call_floor, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("decode/") + name).c_str(), decode_fields, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("check/") + name).c_str(), check_values, kind)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("apply/failure", apply_checked, Kind::failure)
      ->Unit(benchmark::kMillisecond);
  return 0;
}

// Runs register_all during static initialisation, before BENCHMARK_MAIN's main reads its flags.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
