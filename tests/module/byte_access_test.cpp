// read_u32, write and the debug form of ElfError.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_elf::ElfError;
using Bytes = std::vector<std::uint8_t>;

// Only Link errors are expected here; std::get throws std::bad_variant_access on any other
// alternative.
std::string error_text(const ElfError& error) { return std::get<vorn_elf::Link>(error).message; }

TEST(ReadU32, ReadsLittleEndianWord) {
  const Bytes image{0x78, 0x56, 0x34, 0x12};
  // Bytes 78 56 34 12, read least significant first, give 0x12345678.
  auto word = vorn_elf::read_u32(image, 0);
  ASSERT_TRUE(word);
  EXPECT_EQ(*word, 0x12345678u);
}

struct OutsideRead {
  std::size_t size;
  std::uint64_t offset;

  friend void PrintTo(const OutsideRead& c, std::ostream* out) {
    *out << "size " << c.size << " offset " << c.offset;
  }
};

class ReadU32Outside : public testing::TestWithParam<OutsideRead> {};

TEST_P(ReadU32Outside, FailsWithOutsideSection) {
  const Bytes image(GetParam().size, 0xaa);
  auto word = vorn_elf::read_u32(image, GetParam().offset);
  ASSERT_FALSE(word);
  EXPECT_EQ(vorn_elf::debug_string(word.error()), "Link(\"relocation outside section\")");
}

// Sizes 0 to 3, offset 1 in 4 and offset 5 in 8 all leave fewer than four bytes. From offset
// 0xfffffffffffffffc up, offset + 4 wraps to 0 through 3, inside the image, and must still fail.
INSTANTIATE_TEST_SUITE_P(Cases, ReadU32Outside,
                         testing::Values(OutsideRead{4, 1}, OutsideRead{0, 0}, OutsideRead{1, 0},
                                         OutsideRead{3, 0}, OutsideRead{3, 1}, OutsideRead{8, 5},
                                         OutsideRead{4, 0xfffffffffffffffc},
                                         OutsideRead{4, 0xfffffffffffffffd},
                                         OutsideRead{4, UINT64_MAX}));

// expected is compared whether or not the write succeeds, so a failed write must leave every byte
// as it was.
struct WriteCase {
  const char* name;
  std::size_t size;
  std::uint64_t offset;
  Bytes bytes;
  bool succeeds;
  Bytes expected;  // the image afterwards

  friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
};

class Write : public testing::TestWithParam<WriteCase> {};

TEST_P(Write, StoresWholeRangeOrNothing) {
  const WriteCase& c = GetParam();
  Bytes image(c.size);
  // Distinct bytes 0x10, 0x11, ... make any stray write visible.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x10 + i);
  auto result = vorn_elf::write(image, c.offset, c.bytes);
  EXPECT_EQ(result.has_value(), c.succeeds);
  if (!result) {
    EXPECT_EQ(error_text(result.error()), "relocation outside section");
  }
  EXPECT_EQ(image, c.expected);
}

// An empty write at offset equal to the size succeeds and changes nothing, while one byte further
// fails. In wrapping_sum, UINT64_MAX - 1 + 3 wraps to 1, inside the image, and must still fail. A
// write longer than the image changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Write,
    testing::Values(
        WriteCase{"two_at_two", 4, 2, {0xaa, 0xbb}, true, {0x10, 0x11, 0xaa, 0xbb}},
        WriteCase{"two_at_three", 4, 3, {0xaa, 0xbb}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"empty_at_end", 4, 4, {}, true, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"empty_past_end", 4, 5, {}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"empty_into_empty", 0, 0, {}, true, {}},
        WriteCase{"one_at_top", 4, UINT64_MAX, {0xaa}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{
            "wrapping_sum", 4, UINT64_MAX - 1, {0xaa, 0xbb, 0xcc}, false, {0x10, 0x11, 0x12, 0x13}},
        WriteCase{"whole_image", 2, 0, {0xaa, 0xbb}, true, {0xaa, 0xbb}},
        WriteCase{"longer_than_image", 2, 0, {1, 2, 3}, false, {0x10, 0x11}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DebugCase {
  const char* name;
  ElfError error;
  std::string expected;

  friend void PrintTo(const DebugCase& c, std::ostream* out) { *out << c.name; }
};

// A wrapped error with a fixed debug form, so io_custom can check that Custom embeds the inner
// error's own form verbatim.
class WrappedText final : public vorn_elf::WrappedError {
 public:
  std::string debug_form() const override { return "Inner(\"x\")"; }
};

std::vector<DebugCase> debug_cases() {
  using vorn_elf::Io;
  using vorn_elf::IoKind;
  // Object and Json wrap their content in Error(...), and Json spells its code as text with line
  // and column. Io shows each of its four forms: Os takes its message from strerror, and a
  // negative code gets kind Uncategorized.
  return {
      {"link", vorn_elf::Link{"relocation outside section"},
       "Link(\"relocation outside section\")"},
      {"tool", vorn_elf::Tool{"text"}, "Tool(\"text\")"},
      {"quote_backslash_newline", vorn_elf::Link{"a\"b\\c\nd'e"}, "Link(\"a\\\"b\\\\c\\nd'e\")"},
      {"nul_tab_cr", vorn_elf::Tool{std::string("\0\t\r", 3)}, "Tool(\"\\0\\t\\r\")"},
      {"control_characters", vorn_elf::Link{"\x1b\x01\x1f\x7f"},
       "Link(\"\\u{1b}\\u{1}\\u{1f}\\u{7f}\")"},
      {"latin1_controls_and_nbsp", vorn_elf::Link{"\u0080\u009f\u00a0\u00a1"},
       "Link(\"\\u{80}\\u{9f}\\u{a0}\u00a1\")"},
      {"combining_mark", vorn_elf::Link{"e\u0301"}, "Link(\"e\\u{301}\")"},
      {"printable_beyond_ascii", vorn_elf::Link{"\u00e9\u4e2d\U0001f600"},
       "Link(\"\u00e9\u4e2d\U0001f600\")"},
      {"format_and_separator", vorn_elf::Link{"\u00ad\u2028\u200b"},
       "Link(\"\\u{ad}\\u{2028}\\u{200b}\")"},
      {"unassigned_and_private", vorn_elf::Link{"\u0378\ue000"}, "Link(\"\\u{378}\\u{e000}\")"},
      {"invalid_utf8", vorn_elf::Link{"a\xff"}, "Link(\"a\\xff\")"},
      {"object", vorn_elf::Object{"bad \"magic\""}, "Object(Error(\"bad \\\"magic\\\"\"))"},
      {"json", vorn_elf::Json{vorn_elf::JsonCode::ExpectedColon, 3, 14},
       "Json(Error(\"expected `:`\", line: 3, column: 14))"},
      {"io_kind", Io{Io::Simple{IoKind::NotFound}}, "Io(Kind(NotFound))"},
      {"io_message", Io{Io::SimpleMessage{IoKind::InvalidData, "stream \"x\""}},
       "Io(Error { kind: InvalidData, message: \"stream \\\"x\\\"\" })"},
      {"io_custom", Io{Io::Custom{IoKind::Other, std::make_shared<WrappedText>()}},
       "Io(Custom { kind: Other, error: Inner(\"x\") })"},
      {"io_os", Io{Io::Os{ENOENT}},
       "Io(Os { code: 2, kind: NotFound, message: \"" + std::string(std::strerror(ENOENT)) +
           "\" })"},
      {"io_os_negative", Io{Io::Os{-5}},
       "Io(Os { code: -5, kind: Uncategorized, message: \"" + std::string(std::strerror(-5)) +
           "\" })"},
  };
}

class DebugForm : public testing::TestWithParam<DebugCase> {};

TEST_P(DebugForm, MatchesExpectedText) {
  // debug_string and operator<< must give the same text.
  EXPECT_EQ(vorn_elf::debug_string(GetParam().error), GetParam().expected);
  std::ostringstream stream;
  stream << GetParam().error;
  EXPECT_EQ(stream.str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, DebugForm, testing::ValuesIn(debug_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins each alternative's index: Io 0, Object 1, Json 2, Tool 3, Link 4.
TEST(ElfError, HoldsVariantsInDeclaredOrder) {
  EXPECT_EQ(ElfError{vorn_elf::Io{vorn_elf::Io::Os{1}}}.index(), 0u);
  EXPECT_EQ(ElfError{vorn_elf::Object{"m"}}.index(), 1u);
  EXPECT_EQ((ElfError{vorn_elf::Json{vorn_elf::JsonCode::ExpectedValue, 1, 1}}.index()), 2u);
  EXPECT_EQ(ElfError{vorn_elf::Tool{"t"}}.index(), 3u);
  EXPECT_EQ(ElfError{vorn_elf::Link{"relocation outside section"}}.index(), 4u);
}

// A conversion that throws while an alternative is being built in place.
struct ThrowingLink {
  [[noreturn]] operator vorn_elf::Link() const { throw std::runtime_error("no link"); }
};

TEST(ElfError, ValuelessAfterFailedAssignmentHasDebugForm) {
  ElfError error{vorn_elf::Link{"relocation outside section"}};
  // emplace destroys the held Link before the conversion throws, so the variant is left
  // valueless_by_exception. Both debug_string and operator<< must still print that state.
  EXPECT_THROW(error.emplace<vorn_elf::Link>(ThrowingLink{}), std::runtime_error);
  ASSERT_TRUE(error.valueless_by_exception());
  EXPECT_EQ(vorn_elf::debug_string(error), "valueless");
  std::ostringstream stream;
  stream << error;
  EXPECT_EQ(stream.str(), "valueless");
}

}  // namespace
