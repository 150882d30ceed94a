// ElfError: its alternatives and its debug form.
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

// One ElfError value and the exact text that both debug_string and operator<< must produce for it.
struct DebugCase {
  const char* name;
  ElfError error;
  std::string expected;

  friend void PrintTo(const DebugCase& c, std::ostream* out) { *out << c.name; }
};

// A WrappedError whose debug_form is fixed, so io_custom can check that the Custom form embeds the
// inner error's own debug text unquoted.
class WrappedText final : public vorn_elf::WrappedError {
 public:
  std::string debug_form() const override { return "Inner(\"x\")"; }
};

std::vector<DebugCase> debug_cases() {
  using vorn_elf::Io;
  using vorn_elf::IoKind;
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

class ElfErrors : public testing::TestWithParam<DebugCase> {};

// Both output paths are checked against the same text, so they cannot drift apart.
TEST_P(ElfErrors, MatchesExpectedText) {
  EXPECT_EQ(vorn_elf::debug_string(GetParam().error), GetParam().expected);
  std::ostringstream stream;
  stream << GetParam().error;
  EXPECT_EQ(stream.str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, ElfErrors, testing::ValuesIn(debug_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the alternative order Io, Object, Json, Tool, Link through index(), so any reordering of
// the alternatives fails here.
TEST(ElfErrors, HoldsVariantsInDeclaredOrder) {
  EXPECT_EQ(ElfError{vorn_elf::Io{vorn_elf::Io::Os{1}}}.index(), 0u);
  EXPECT_EQ(ElfError{vorn_elf::Object{"m"}}.index(), 1u);
  EXPECT_EQ((ElfError{vorn_elf::Json{vorn_elf::JsonCode::ExpectedValue, 1, 1}}.index()), 2u);
  EXPECT_EQ(ElfError{vorn_elf::Tool{"t"}}.index(), 3u);
  EXPECT_EQ(ElfError{vorn_elf::Link{"relocation outside section"}}.index(), 4u);
}

// A conversion that throws while an alternative is being built in place.
struct ThrowingLink {
  // The conversion to Link always throws, so emplace<Link> fails while it is building the new
  // alternative.
  [[noreturn]] operator vorn_elf::Link() const { throw std::runtime_error("no link"); }
};

// emplace destroys the held Link before building the new value, so the throw leaves the variant
// with no alternative. Both debug_string and operator<< must then print valueless.
TEST(ElfErrors, ValuelessAfterFailedAssignmentHasDebugForm) {
  ElfError error{vorn_elf::Link{"relocation outside section"}};
  EXPECT_THROW(error.emplace<vorn_elf::Link>(ThrowingLink{}), std::runtime_error);
  ASSERT_TRUE(error.valueless_by_exception());
  EXPECT_EQ(vorn_elf::debug_string(error), "valueless");
  std::ostringstream stream;
  stream << error;
  EXPECT_EQ(stream.str(), "valueless");
}

}  // namespace
