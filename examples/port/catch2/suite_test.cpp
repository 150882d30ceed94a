// The port's suite on Catch2: 18 tests here, 2 in library_test.cpp.
#define CATCH_CONFIG_MAIN
#include <unistd.h>

#include <catch2/catch.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <vorn_elf/vorn_elf.hpp>

using namespace vorn_elf;
using Bytes = std::vector<std::uint8_t>;

TEST_CASE("relocations: patches word32") {
  Bytes image(4, 0);
  REQUIRE(apply_relocation(image, 0, RELOC_32, 0x12345678, 0));
  // Little-endian: the low byte 0x78 lands first.
  CHECK(image == Bytes{0x78, 0x56, 0x34, 0x12});
}

TEST_CASE("relocations: refuses unknown type") {
  Bytes image(4, 0);
  auto patched = apply_relocation(image, 0, 99, 1, 0);
  REQUIRE_FALSE(patched);
  // The error's debug text names the refused type number, 99.
  CHECK(debug_string(patched.error()) == R"(Link("unknown Korvane relocation 99"))");
}

TEST_CASE("relocations: decode inverts apply") {
  Bytes image(4, 0);
  // RELOC_20 stores 0xabcde, and decode_relocation must return that same value.
  REQUIRE(apply_relocation(image, 0, RELOC_20, 0xabcde, 0));
  auto value = decode_relocation(image, 0, RELOC_20, 0);
  REQUIRE(value);
  CHECK(*value == 0xabcdeu);
}

TEST_CASE("relocations: names a type") { CHECK(relocation_name(7) == "RELOC_18_S2"); }

TEST_CASE("relocations: range of run") {
  auto range = relocation_range(RELOC_RUN, 0x4c000);
  REQUIRE(range);
  CHECK(range->lowest == 0x4c000u);
  CHECK(range->step == 4u);
}

TEST_CASE("bytes: reads u32 little endian") {
  const Bytes image{0x78, 0x56, 0x34, 0x12};
  auto word = read_u32(image, 0);
  REQUIRE(word);
  CHECK(*word == 0x12345678u);
}

TEST_CASE("bytes: refuses read past end") {
  const Bytes image(2, 0);
  CHECK_FALSE(read_u32(image, 0));
}

// One body over several types.
TEMPLATE_TEST_CASE("align values: rounds up", "", std::uint32_t, std::uint64_t) {
  auto aligned = align(TestType{5}, 4);
  REQUIRE(aligned);
  CHECK(*aligned == 8u);
}

// Cases from data computed at run time: one test, one pass per value.
std::vector<std::uint64_t> powers_of_four() {
  std::vector<std::uint64_t> rows;
  // a takes 4, 16 and 64; 256 ends the loop, so there are three values.
  for (std::uint64_t a = 4; a <= 64; a *= 4) rows.push_back(a);
  return rows;
}

TEST_CASE("generated: aligns one to the alignment") {
  // Catch2 runs the test body once per generated value.
  const auto alignment = GENERATE(from_range(powers_of_four()));
  // Puts the current alignment into any failure message of this pass.
  CAPTURE(alignment);
  auto aligned = align(1, alignment);
  REQUIRE(aligned);
  CHECK(*aligned == alignment);
}

// One setup, a pass per section.
TEST_CASE("patching: in range or past the end") {
  // Catch2 reruns the test from the top for each section, so each section starts from this fresh
  // image.
  Bytes image(8, 0xee);
  SECTION("in range") {
    REQUIRE(apply_relocation(image, 4, RELOC_32, 1, 0));
    CHECK(image[4] == 1);
  }
  SECTION("past the end") {
    // Offset 6 plus four bytes passes the 8-byte end, so nothing is written and every byte stays
    // 0xee.
    CHECK_FALSE(apply_relocation(image, 6, RELOC_32, 1, 0));
    CHECK(image == Bytes(8, 0xee));
  }
}

// The environment is the process's: Catch2 runs one test at a time.
TEST_CASE("environment: sets a variable") {
  ::setenv("PORT_IMAGE_BASE", "0x4c000", 1);
  // Setting and reading happen in one test, so the result does not rest on test order.
  CHECK(std::string(std::getenv("PORT_IMAGE_BASE")) == "0x4c000");
}

TEST_CASE("environment: unsets a variable") {
  ::unsetenv("PORT_IMAGE_BASE");
  CHECK(std::getenv("PORT_IMAGE_BASE") == nullptr);
}

// Setup and teardown around the whole run.
std::filesystem::path run_directory;

struct RunDirectory : Catch::TestEventListenerBase {
  using TestEventListenerBase::TestEventListenerBase;
  void testRunStarting(const Catch::TestRunInfo&) override {
    // Runs before any test; the process id in the name keeps concurrent runs apart.
    run_directory = std::filesystem::temp_directory_path() / ("port-" + std::to_string(::getpid()));
    std::filesystem::create_directories(run_directory);
  }
  void testRunEnded(const Catch::TestRunStats&) override {
    // Removes the directory and every file the tests left in it.
    std::filesystem::remove_all(run_directory);
  }
};
CATCH_REGISTER_LISTENER(RunDirectory)

TEST_CASE("files: image in the run directory") {
  const auto path = run_directory / "image.bin";
  // Writes the literal's four bytes; operator<< stops before the terminating zero.
  std::ofstream(path, std::ios::binary) << "\x78\x56\x34\x12";
  CHECK(std::filesystem::file_size(path) == 4u);
}

// Two fixtures with a test of the same name: Catch2 wants names unique.
struct Image {
  Bytes bytes = Bytes(16, 0);
};

TEST_CASE_METHOD(Image, "image: works") {
  REQUIRE(apply_relocation(bytes, 12, RELOC_32, 7, 0));
  CHECK(bytes[12] == 7);
}

struct Word {
  Bytes bytes{0x00, 0x00, 0xf0, 0xff};
};

TEST_CASE_METHOD(Word, "word: works") {
  // The word 0xfff00000 keeps its top 12 bits and takes 0xabcde in the low 20, giving 0xfffabcde,
  // bytes de bc fa ff.
  REQUIRE(apply_relocation(bytes, 0, RELOC_20, 0xabcde, 0));
  CHECK(bytes == Bytes{0xde, 0xbc, 0xfa, 0xff});
}
