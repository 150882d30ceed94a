// The port's suite on vorn_test: 18 tests here, 2 in library_test.cpp.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <vorn_elf/vorn_elf.hpp>
#include <vorn_test/test.hpp>

using namespace vorn_elf;
using namespace vorn_test;
using Bytes = std::vector<std::uint8_t>;

namespace relocations {

VORN_TEST(patches_word32) {
  Bytes image(4, 0);
  must_succeed(apply_relocation(image, 0, RELOC_32, 0x12345678, 0));
  check_eq(image, Bytes{0x78, 0x56, 0x34, 0x12});
}

VORN_TEST(refuses_unknown_type) {
  Bytes image(4, 0);
  check_eq(debug_string(apply_relocation(image, 0, 99, 1, 0).error()),
           R"(Link("unknown Korvane relocation 99"))");
}

VORN_TEST(decode_inverts_apply) {
  Bytes image(4, 0);
  must_succeed(apply_relocation(image, 0, RELOC_20, 0xabcde, 0));
  check_eq(must_succeed(decode_relocation(image, 0, RELOC_20, 0)), 0xabcdeu);
}

VORN_TEST(names_a_type) {
  check_eq(relocation_name(7), std::optional<std::string_view>("RELOC_18_S2"));
}

VORN_TEST(range_of_run) {
  const auto range = must_succeed(relocation_range(RELOC_RUN, 0x4c000));
  expect_eq(range.lowest, 0x4c000u);
  expect_eq(range.step, 4u);
}

}  // namespace relocations

namespace bytes {

VORN_TEST(reads_u32_little_endian) {
  check_eq(must_succeed(read_u32(Bytes{0x78, 0x56, 0x34, 0x12}, 0)), 0x12345678u);
}

VORN_TEST(refuses_read_past_end) { check(!read_u32(Bytes(2, 0), 0), "a read past the end fails"); }

}  // namespace bytes

namespace align_values {

// One body over several types.
using widths = types<named<std::uint32_t, "uint32">, named<std::uint64_t, "uint64">>;

VORN_TEST_TYPED(rounds_up, widths) { check_eq(must_succeed(align(TestType{5}, 4)), 8u); }

}  // namespace align_values

namespace generated {

// Cases from data computed at run time: a test per value.
struct Alignment {
  std::string label;
  std::uint64_t alignment;
};
std::vector<Alignment> powers_of_four() {
  std::vector<Alignment> rows;
  for (std::uint64_t a = 4; a <= 64; a *= 4) rows.push_back({"to_" + std::to_string(a), a});
  return rows;
}

VORN_TEST_GENERATED(aligns_one, powers_of_four, row) {
  check_eq(must_succeed(align(1, row.alignment)), row.alignment);
}

}  // namespace generated

namespace patching {

// One setup, a pass per section.
VORN_TEST(in_range_or_past_the_end) {
  Bytes image(8, 0xee);
  VORN_SECTION("in range") {
    must_succeed(apply_relocation(image, 4, RELOC_32, 1, 0));
    expect_eq(image[4], 1);
  }
  VORN_SECTION("past the end") {
    expect(!apply_relocation(image, 6, RELOC_32, 1, 0), "a word past the end fails");
    expect_eq(image, Bytes(8, 0xee));
  }
}

}  // namespace patching

namespace environment {

// The environment is the process's: these run while no other test runs.
VORN_TEST(sets_a_variable, serial()) {
  ::setenv("PORT_IMAGE_BASE", "0x4c000", 1);
  check_eq(std::string(std::getenv("PORT_IMAGE_BASE")), "0x4c000");
}

VORN_TEST(unsets_a_variable, serial()) {
  ::unsetenv("PORT_IMAGE_BASE");
  check(std::getenv("PORT_IMAGE_BASE") == nullptr, "the variable is gone");
}

}  // namespace environment

namespace files {

// Setup and teardown around the whole run.
std::filesystem::path run_directory;

VORN_TEST_SETUP(make_run_directory) {
  run_directory = std::filesystem::temp_directory_path() / ("port-" + std::to_string(::getpid()));
  std::filesystem::create_directories(run_directory);
}
VORN_TEST_TEARDOWN(remove_run_directory) { std::filesystem::remove_all(run_directory); }

VORN_TEST(image_in_the_run_directory) {
  const auto path = run_directory / "image.bin";
  std::ofstream(path, std::ios::binary) << "\x78\x56\x34\x12";
  check_eq(std::filesystem::file_size(path), 4u);
}

}  // namespace files

// Two fixtures with a test of the same name: the fixture is part of each
// name (fixtures::Image::works, fixtures::Word::works).
namespace fixtures {

struct Image {
  Bytes bytes = Bytes(16, 0);
};

VORN_TEST_F(Image, works) {
  must_succeed(apply_relocation(bytes, 12, RELOC_32, 7, 0));
  check_eq(bytes[12], 7);
}

struct Word {
  Bytes bytes{0x00, 0x00, 0xf0, 0xff};
};

VORN_TEST_F(Word, works) {
  must_succeed(apply_relocation(bytes, 0, RELOC_20, 0xabcde, 0));
  check_eq(bytes, Bytes{0xde, 0xbc, 0xfa, 0xff});
}

}  // namespace fixtures
