// The port's suite on GoogleTest: 18 tests here, 2 in library_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <vorn_elf/vorn_elf.hpp>

using namespace vorn_elf;
using Bytes = std::vector<std::uint8_t>;

TEST(Relocations, PatchesWord32) {
  Bytes image(4, 0);
  // Bytes come out little-endian, low byte 0x78 first.
  ASSERT_TRUE(apply_relocation(image, 0, RELOC_32, 0x12345678, 0).has_value());
  EXPECT_EQ(image, (Bytes{0x78, 0x56, 0x34, 0x12}));
}

TEST(Relocations, RefusesUnknownType) {
  Bytes image(4, 0);
  auto patched = apply_relocation(image, 0, 99, 1, 0);
  ASSERT_FALSE(patched.has_value());
  // The error's debug text names the refused type number, 99.
  EXPECT_EQ(debug_string(patched.error()), R"(Link("unknown Korvane relocation 99"))");
}

TEST(Relocations, DecodeInvertsApply) {
  Bytes image(4, 0);
  // RELOC_20 stores 0xabcde, and decode_relocation must return that same value.
  ASSERT_TRUE(apply_relocation(image, 0, RELOC_20, 0xabcde, 0).has_value());
  auto value = decode_relocation(image, 0, RELOC_20, 0);
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, 0xabcdeu);
}

TEST(Relocations, NamesAType) { EXPECT_EQ(relocation_name(7), "RELOC_18_S2"); }

TEST(Relocations, RangeOfRun) {
  auto range = relocation_range(RELOC_RUN, 0x4c000);
  ASSERT_TRUE(range.has_value()) << range.error();
  EXPECT_EQ(range->lowest, 0x4c000u);
  EXPECT_EQ(range->step, 4u);
}

TEST(Bytes, ReadsU32LittleEndian) {
  const Bytes image{0x78, 0x56, 0x34, 0x12};
  auto word = read_u32(image, 0);
  ASSERT_TRUE(word.has_value()) << word.error();
  EXPECT_EQ(*word, 0x12345678u);
}

TEST(Bytes, RefusesReadPastEnd) {
  const Bytes image(2, 0);
  EXPECT_FALSE(read_u32(image, 0).has_value());
}

// One body over several types.
template <class T>
class AlignValues : public testing::Test {};
using ValueTypes = testing::Types<std::uint32_t, std::uint64_t>;
// Each test of AlignValues runs once for std::uint32_t and once for std::uint64_t.
TYPED_TEST_SUITE(AlignValues, ValueTypes);

TYPED_TEST(AlignValues, RoundsUp) {
  auto aligned = align(TypeParam{5}, 4);
  ASSERT_TRUE(aligned.has_value()) << aligned.error();
  EXPECT_EQ(*aligned, 8u);
}

// Cases from data computed at run time.
struct Alignment {
  std::string label;
  std::uint64_t alignment;
};

std::vector<Alignment> powers_of_four() {
  std::vector<Alignment> rows;
  // Three rows, to_4, to_16 and to_64; 256 ends the loop.
  for (std::uint64_t a = 4; a <= 64; a *= 4) rows.push_back({"to_" + std::to_string(a), a});
  return rows;
}

class AlignsOne : public testing::TestWithParam<Alignment> {};

TEST_P(AlignsOne, ToTheAlignment) {
  auto aligned = align(1, GetParam().alignment);
  ASSERT_TRUE(aligned.has_value()) << aligned.error();
  EXPECT_EQ(*aligned, GetParam().alignment);
}

// The lambda names each instance by its label, giving Generated/AlignsOne.ToTheAlignment/to_4 and
// so on.
INSTANTIATE_TEST_SUITE_P(Generated, AlignsOne, testing::ValuesIn(powers_of_four()),
                         [](const auto& info) { return info.param.label; });

// No sections: each path makes its own setup.
TEST(Patching, InRangeOrPastTheEnd) {
  // Each block calls setup for its own image, since with no sections nothing reruns the test.
  const auto setup = [] { return Bytes(8, 0xee); };
  {
    // Adds this label to every failure reported inside the block.
    SCOPED_TRACE("in range");
    Bytes image = setup();
    ASSERT_TRUE(apply_relocation(image, 4, RELOC_32, 1, 0).has_value());
    EXPECT_EQ(image[4], 1);
  }
  {
    SCOPED_TRACE("past the end");
    Bytes image = setup();
    // Offset 6 plus four bytes passes the 8-byte end, so the call fails and must write nothing.
    EXPECT_FALSE(apply_relocation(image, 6, RELOC_32, 1, 0).has_value());
    // A fresh setup() is the untouched image to compare against.
    EXPECT_EQ(image, setup());
  }
}

// The environment is the process's: GoogleTest runs one test at a time.
TEST(Environment, SetsAVariable) {
  ::setenv("PORT_IMAGE_BASE", "0x4c000", 1);
  EXPECT_STREQ(std::getenv("PORT_IMAGE_BASE"), "0x4c000");
}

TEST(Environment, UnsetsAVariable) {
  ::unsetenv("PORT_IMAGE_BASE");
  EXPECT_EQ(std::getenv("PORT_IMAGE_BASE"), nullptr);
}

// Setup and teardown around the whole run.
std::filesystem::path run_directory;

class RunDirectory : public testing::Environment {
 public:
  void SetUp() override {
    // Runs once before the first test; the process id in the name keeps concurrent runs apart.
    run_directory = std::filesystem::temp_directory_path() / ("port-" + std::to_string(::getpid()));
    std::filesystem::create_directories(run_directory);
  }
  // Runs after the last test and removes the directory with everything in it.
  void TearDown() override { std::filesystem::remove_all(run_directory); }
};
// Registered during static initialisation; GoogleTest takes ownership of the environment.
const auto* const run_directory_environment =
    testing::AddGlobalTestEnvironment(new RunDirectory);

TEST(Files, ImageInTheRunDirectory) {
  const auto path = run_directory / "image.bin";
  // Writes the literal's four bytes, without its terminating zero.
  std::ofstream(path, std::ios::binary) << "\x78\x56\x34\x12";
  EXPECT_EQ(std::filesystem::file_size(path), 4u);
}

// Two fixtures with a test of the same name.
class Image : public testing::Test {
 protected:
  // Each test of the fixture gets its own 16 zero bytes.
  Bytes bytes = Bytes(16, 0);
};

TEST_F(Image, Works) {
  ASSERT_TRUE(apply_relocation(bytes, 12, RELOC_32, 7, 0).has_value());
  EXPECT_EQ(bytes[12], 7);
}

class Word : public testing::Test {
 protected:
  Bytes bytes{0x00, 0x00, 0xf0, 0xff};
};

TEST_F(Word, Works) {
  // RELOC_20 replaces the low 20 bits of the word 0xfff00000 with 0xabcde, giving 0xfffabcde.
  ASSERT_TRUE(apply_relocation(bytes, 0, RELOC_20, 0xabcde, 0).has_value());
  EXPECT_EQ(bytes, (Bytes{0xde, 0xbc, 0xfa, 0xff}));
}
