// The module's success paths allocate nothing; a failure allocates only its
// message. Counted through the global operator new of this executable.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "support/relocation_types.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
}  // namespace

// GCC pairs the malloc and free below with the operators they replace and
// warns of a mismatch that is not one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The nothrow form too: a sanitizer would otherwise serve it from its own
// allocator, and its block would come back here to free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using namespace vorn_elf;

// Allocations made by body on this thread (the suite runs one test at a time).
template <class F>
std::size_t allocations_of(F&& body) {
  allocations = 0;
  counting = true;
  body();
  counting = false;
  return allocations.load();
}

TEST(Allocation, SuccessPathsAllocateNothing) {
  std::vector<std::uint8_t> image(16, 0);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  const std::size_t count = allocations_of([&] {
    for (int round = 0; round < 1000; ++round) {
      EXPECT_TRUE(read_u32(image, 4));
      EXPECT_TRUE(write(image, 8, bytes));
      EXPECT_TRUE(align(0x4c0dc, 16));
      EXPECT_TRUE(align_address(0x4c0dc, 16));
      for (std::uint32_t type : test_support::defined_types) {
        EXPECT_TRUE(apply_relocation(image, 0, type, 0x40, 0));
        EXPECT_TRUE(decode_relocation(image, 0, type, 0));
        EXPECT_TRUE(check_relocation(type, 0x40, 0));
        EXPECT_TRUE(relocation_range(type, 0));
        EXPECT_TRUE(relocation_field(type));
        EXPECT_TRUE(relocation_name(type));
      }
      const Relocation batch[] = {{0, RELOC_32, 0x40}, {8, RELOC_RUN, 0x40}, {4, RELOC_NONE, 0}};
      EXPECT_TRUE(apply_relocations(image, batch, 0, no_error_limit));
    }
  });
  EXPECT_EQ(count, 0u);
}

TEST(Allocation, EachFailureAllocatesOnlyItsMessage) {
  std::vector<std::uint8_t> image(4, 0);
  const std::uint8_t bytes[8] = {};
  struct Failure {
    const char* name;
    std::function<bool()> call;
  };
  const std::vector<Failure> failures{
      {"read", [&] { return !read_u32(image, 1); }},
      {"write", [&] { return !write(image, 1, bytes); }},
      {"align", [&] { return !align(1, 3); }},
      {"align_overflow", [&] { return !align(UINT64_MAX, 2); }},
      {"address_overflow", [&] { return !align_address(UINT32_MAX, 2); }},
      {"unknown", [&] { return !apply_relocation(image, 0, 12, 0, 0); }},
      {"unrepresentable", [&] { return !apply_relocation(image, 0, RELOC_16, UINT64_MAX, 0); }},
      {"outside", [&] { return !apply_relocation(image, 3, RELOC_RUN, 0, 0); }},
      {"decode_unknown", [&] { return !decode_relocation(image, 0, 12, 0); }},
      {"decode_outside", [&] { return !decode_relocation(image, 1, RELOC_32, 0); }},
      {"check_unknown", [&] { return !check_relocation(12, 0, 0); }},
      {"check_unrepresentable", [&] { return !check_relocation(RELOC_16, UINT64_MAX, 0); }},
      {"range_unknown", [&] { return !relocation_range(12, 0); }},
      {"field_unknown", [&] { return !relocation_field(12); }},
  };
  for (const Failure& failure : failures) {
    bool failed = false;
    EXPECT_EQ(allocations_of([&] { failed = failure.call(); }), 1u) << failure.name;
    EXPECT_TRUE(failed) << failure.name;
  }
}

}  // namespace
