// What a failed check says: every kind of value shown so that a reader can
// act on it, and the message of every check.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"
#include "vorn_test/check.hpp"

namespace {

using namespace vorn_test;

// The underlying type is std::uint8_t, which would stream as a character, yet the rows expect "1"
// and "2": an enum is shown by its underlying value as a number.
enum class Colour : std::uint8_t { red = 1, green = 2 };
enum Plain { plain_zero, plain_one };

// It has both operator== and operator<<, so a failed check prints it through operator<<, as
// "Streamed#1".
struct Streamed {
  int id;
  bool operator==(const Streamed&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Streamed& value) {
    return out << "Streamed#" << value.id;
  }
};

// Four, two and two bytes with no padding between them, and no operator<<. A failed check falls
// back to a dump of its eight bytes, which the row expects in little-endian order, so word 1 shows
// as "01 00 00 00".
struct Opaque {
  std::uint32_t word;
  std::uint16_t half;
  std::uint16_t other;
  bool operator==(const Opaque&) const = default;
};

// A range with its own operator<<, which wins over its elements.
struct Path {
  std::vector<int> steps;
  auto begin() const { return steps.begin(); }
  auto end() const { return steps.end(); }
  bool operator==(const Path&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Path&) { return out << "<path>"; }
};

// The text check_eq fails with. "left" is indented by two spaces and "right" by one so the colons
// line up, and there is no trailing newline.
std::string equality(const std::string& left, const std::string& right) {
  return "check failed: left == right\n  left: " + left + "\n right: " + right;
}

// Each row holds a label that also names the instantiated test, a body that must throw
// CheckFailure, and the exact message expected from it.
struct Case {
  const char* kind;
  std::function<void()> failing;
  std::string message;
};

// It sits at namespace scope, so the condition rows show its name as written, and &three is a
// non-null address.
const int three = 3;

// In the unsigned row, 0xfffabcdf is 4294967296 - 344865 = 4294622431, shown in decimal. The
// signed-against-unsigned row compares -1 with UINT_MAX by value, so they differ, where the
// built-in == would convert -1 to 4294967295 and find them equal.
const Case cases[] = {
    {"unsigned", [] { check_eq(0xfffabcdfu, 0xfffabcdeu); }, equality("4294622431", "4294622430")},
    {"signed", [] { check_eq(std::int32_t{-5}, std::int32_t{0x4c0e0}); }, equality("-5", "311520")},
    {"signed against unsigned by value", [] { check_eq(-1, UINT_MAX); },
     equality("-1", "4294967295")},
    {"bool", [] { check_eq(true, false); }, equality("true", "false")},
    {"char as a character", [] { check_eq('A', 'B'); }, equality("'A'", "'B'")},
    {"char escaped", [] { check_eq('\n', '\''); }, equality("'\\n'", "'\\''")},
    {"byte as a number", [] { check_eq(std::uint8_t{65}, std::uint8_t{66}); },
     equality("65", "66")},
    {"double shortest round trip", [] { check_eq(0.1 + 0.2, 0.3); },
     equality("0.30000000000000004", "0.3")},
    {"float shortest round trip", [] { check_eq(0.1f + 0.2f, 0.4f); }, equality("0.3", "0.4")},
    {"nan", [] { check_eq(std::nan(""), 1e300); }, equality("nan", "1e+300")},
    {"string quoted with escapes", [] { check_eq(std::string("a\nb\t\"c\"\\"), "a b"); },
     equality("\"a\\nb\\t\\\"c\\\"\\\\\"", "\"a b\"")},
    {"string control bytes", [] { check_eq(std::string_view("\x01\x7f", 2), ""); },
     equality("\"\\x01\\x7f\"", "\"\"")},
    {"string with a nul", [] { check_eq(std::string("a\0b", 3), std::string("a")); },
     equality("\"a\\0b\"", "\"a\"")},
    {"null C string",
     [] { check_eq(static_cast<const char*>(nullptr), static_cast<const char*>("x")); },
     equality("nullptr", "\"x\"")},
    {"enum class by underlying value", [] { check_eq(Colour::red, Colour::green); },
     equality("1", "2")},
    {"plain enum by underlying value", [] { check_eq(plain_zero, plain_one); }, equality("0", "1")},
    {"vector by elements",
     [] {
       // Class template argument deduction makes both std::vector<int>. The elements are joined by
       // ", " inside brackets.
       check_eq(std::vector{1, 2}, std::vector{1, 3});
     },
     equality("[1, 2]", "[1, 3]")},
    {"vector of strings",
     [] { check_eq(std::vector<std::string>{"a"}, std::vector<std::string>{}); },
     equality("[\"a\"]", "[]")},
    {"map by pairs",
     [] {
       // A map is shown as the list of its pairs, each in parentheses, with its strings quoted.
       check_eq(std::map<std::string, int>{{"a", 1}}, std::map<std::string, int>{{"a", 2}});
     },
     equality("[(\"a\", 1)]", "[(\"a\", 2)]")},
    {"optional", [] { check_eq(std::optional<int>(5), std::optional<int>()); },
     equality("optional(5)", "nullopt")},
    {"pair",
     [] {
       check_eq(std::pair{1, 'x'}, std::pair{1, 'y'});
     },
     equality("(1, 'x')", "(1, 'y')")},
    {"tuple",
     [] {
       // Every element is printed, including the equal ones, so the reader sees where the tuples
       // differ.
       check_eq(std::tuple{1, 2.5, std::string("s")}, std::tuple{1, 2.5, std::string("t")});
     },
     equality("(1, 2.5, \"s\")", "(1, 2.5, \"t\")")},
    {"expected",
     [] {
       using Result = std::expected<int, std::string>;
       // The error side prints as unexpected(...) and a held value as expected(...).
       check_eq(Result(std::unexpected("bad")), Result(1));
     },
     equality("unexpected(\"bad\")", "expected(1)")},
    {"operator<<", [] { check_eq(Streamed{1}, Streamed{2}); },
     equality("Streamed#1", "Streamed#2")},
    {"operator<< over elements", [] { check_eq(Path{{1}}, Path{{2}}); },
     equality("<path>", "<path>")},
    {"bytes without operator<<",
     [] {
       // The half and other fields fill bytes 4 to 7, so 0xabcd appears as "cd ab".
       check_eq(Opaque{1, 2, 0xabcd}, Opaque{1, 2, 0});
     },
     equality("8 bytes: [01 00 00 00 02 00 cd ab]", "8 bytes: [01 00 00 00 02 00 00 00]")},
    {"check_ne", [] { check_ne(3, 3); }, "check failed: left != right\n  left: 3\n right: 3"},
    {"check_lt", [] { check_lt(3, 3); }, "check failed: left < right\n  left: 3\n right: 3"},
    {"check_le", [] { check_le(4u, -1); }, "check failed: left <= right\n  left: 4\n right: -1"},
    {"check_gt", [] { check_gt(std::string("a"), "b"); },
     "check failed: left > right\n  left: \"a\"\n right: \"b\""},
    {"check_ge", [] { check_ge(1.5, 2.0); }, "check failed: left >= right\n  left: 1.5\n right: 2"},
    {"check_near", [] { check_near(0.1, 0.2, 0.001); },
     "check failed: |left - right| <= tolerance\n  left: 0.1\n right: 0.2\n tolerance: 0.001"},
    {"check_near nan", [] { check_near(std::nan(""), 0.0, 1.0); },
     "check failed: |left - right| <= tolerance\n  left: nan\n right: 0\n tolerance: 1"},
    {"check_throws, nothing thrown", [] { (void)check_throws<std::out_of_range>([] {}); },
     "check failed: expected an exception of type std::out_of_range, but nothing was thrown"},
    {"check_throws, another type",
     [] { (void)check_throws<std::out_of_range>([] { throw std::runtime_error("boom"); }); },
     "check failed: expected an exception of type std::out_of_range, but threw "
     "std::runtime_error: \"boom\""},
    {"check_throws, not an exception", [] { (void)check_throws<std::exception>([] { throw 42; }); },
     "check failed: expected an exception of type std::exception, but threw int"},
    {"check_nothrow", [] { check_nothrow([] { throw std::logic_error("no"); }); },
     "check failed: expected no exception, but it threw std::logic_error: \"no\""},
    {"check with its condition", [] { VORN_CHECK(three > 4 && three != 0); },
     "check failed: three > 4 && three != 0"},
    {"condition alone", [] { VORN_CHECK(three == 0 || !three); },
     "check failed: three == 0 || !three"},
    {"condition taken apart, equal", [] { VORN_CHECK(three + 1 == 5); },
     "check failed: three + 1 == 5\n  left: 4\n right: 5"},
    {"condition taken apart, unequal", [] { VORN_CHECK(three != 3); },
     "check failed: three != 3\n  left: 3\n right: 3"},
    {"condition taken apart, less", [] { VORN_CHECK(std::string("b") < "a"); },
     "check failed: std::string(\"b\") < \"a\"\n  left: \"b\"\n right: \"a\""},
    {"condition taken apart, less or equal", [] { VORN_CHECK(4u <= three); },
     "check failed: 4u <= three\n  left: 4\n right: 3"},
    {"condition taken apart, greater", [] { VORN_CHECK(std::vector{1} > std::vector{2}); },
     "check failed: std::vector{1} > std::vector{2}\n  left: [1]\n right: [2]"},
    {"condition taken apart, greater or equal", [] { VORN_CHECK(-1 >= 0u); },
     "check failed: -1 >= 0u\n  left: -1\n right: 0"},
    {"condition with a bitwise part", [] { VORN_CHECK(three & 4); }, "check failed: three & 4"},
    {"non-fatal condition taken apart", [] { VORN_EXPECT(three == 4); },
     "check failed: three == 4\n  left: 3\n right: 4"},
    {"wchar_t", [] { check_eq(L'a', L'b'); }, equality("97", "98")},
    {"char8_t", [] { VORN_CHECK(u8'a' == u8'c'); },
     "check failed: u8'a' == u8'c'\n  left: 97\n right: 99"},
    {"char16_t", [] { check_lt(u'\xffff', u'a'); },
     "check failed: left < right\n  left: 65535\n right: 97"},
    {"char32_t against an integer", [] { check_eq(U'\U0010ffff', -1); }, equality("1114111", "-1")},
    {"pointer against 0", [] { VORN_CHECK(&three == 0); },
     "check failed: &three == 0\n  left: ADDRESS\n right: 0"},
    {"check_throws_any, nothing thrown", [] { check_throws_any([] {}); },
     "check failed: expected an exception, but nothing was thrown"},
    {"check_throws_with, another message",
     [] { check_throws_with([] { throw std::runtime_error("boom"); }, "bang"); },
     "check failed: expected an exception with message \"bang\", but it threw "
     "std::runtime_error: \"boom\""},
    {"check_throws_with, no message", [] { check_throws_with([] { throw 42; }, "bang"); },
     "check failed: expected an exception with message \"bang\", but it threw int"},
    {"check_throws_with, nothing thrown", [] { check_throws_with([] {}, "bang"); },
     "check failed: expected an exception with message \"bang\", but nothing was thrown"},
    {"must_succeed shows the error",
     [] {
       // The relocation at offset 0 falls outside this two-byte image, so apply_relocation returns
       // an error and must_succeed throws with that error's text.
       std::vector<std::uint8_t> image(2);
       must_succeed(vorn_elf::apply_relocation(image, 0, vorn_elf::RELOC_32, 1, 0));
     },
     "call had to succeed but returned an error: Link(\"relocation outside section\")"},
};

// GoogleTest calls PrintTo to show a parameter. Printing only the kind keeps a failing row's
// report readable, rather than showing the struct's raw bytes.
void PrintTo(const Case& row, std::ostream* out) { *out << row.kind; }

class Checks : public testing::TestWithParam<Case> {};

// An address as the report shows it, for the rows that compare one.
std::string without_address(std::string message) {
  // Only the first "left: 0x" is rewritten: the text after "left: " up to the line's end becomes
  // ADDRESS. So "  left: 0x7ffc10\n right: 0" turns into "  left: ADDRESS\n right: 0". Messages
  // without an address come back unchanged.
  const std::size_t at = message.find("left: 0x");
  if (at == std::string::npos) return message;
  // With no newline after it, end is npos and replace clamps the count, so the rest of the message
  // is replaced.
  const std::size_t end = message.find('\n', at);
  return message.replace(at + 6, end - at - 6, "ADDRESS");
}

TEST_P(Checks, ShowsWhatFailed) {
  // A row passes only when the body throws CheckFailure with the expected text. The return skips
  // the failure below, and any other exception escapes to GoogleTest as an error.
  try {
    GetParam().failing();
  } catch (const CheckFailure& failure) {
    EXPECT_EQ(without_address(failure.message), GetParam().message);
    return;
  }
  ADD_FAILURE() << "the check passed";
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so every other
// character becomes '_'. For example, "check_throws, nothing thrown" becomes
// "check_throws__nothing_thrown". The labels must stay distinct after this mapping.
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.kind; *c != '\0'; ++c) {
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Checks, testing::ValuesIn(cases), case_name);

TEST(Checks, PassWhenTheyHold) {
  check_eq(-1, -1);
  check_lt(-1, 0u);  // by value, not after conversion to unsigned
  // 4294967295 >= -1 holds when compared by value.
  check_ge(UINT_MAX, -1);
  // 0.1 + 0.2 is 0.30000000000000004, about 5.6e-17 from 0.3, well inside 1e-12.
  check_near(0.1 + 0.2, 0.3, 1e-12);
  check_eq(std::vector{1, 2}, std::vector{1, 2});
  check_nothrow([] {});
  // check_nothrow hands back whatever the callable returns.
  EXPECT_EQ(check_nothrow([] { return 7; }), 7);
}

TEST(Checks, ThrowsReturnsWhatWasCaught) {
  // std::out_of_range derives from std::logic_error, so the check passes. It returns the caught
  // exception, whose what() is still the original text.
  const auto caught = check_throws<std::logic_error>([] { throw std::out_of_range("index 9"); });
  EXPECT_STREQ(caught.what(), "index 9");
}

// The exception itself, not a copy sliced to the checked type.
TEST(Checks, ThrowsReturnsTheExceptionNotASlicedCopy) {
  const std::exception& caught =
      check_throws<std::exception>([] { throw std::out_of_range("index 9"); });
  EXPECT_STREQ(caught.what(), "index 9");
  // The dynamic_cast succeeds only if the dynamic type std::out_of_range survived.
  EXPECT_NE(dynamic_cast<const std::out_of_range*>(&caught), nullptr);
}

TEST(Checks, ThrowsAnyAndWithMessagePassWhenTheyHold) {
  // check_throws_any accepts a thrown value of any type, here an int.
  check_throws_any([] { throw 42; });
  expect_throws_any([] { throw std::runtime_error("x"); });
  check_throws_with([] { throw std::runtime_error("boom"); }, "boom");
  // The expected message is matched against a thrown std::string or string literal, as well as
  // against an exception's what(). An empty message matches an empty what().
  check_throws_with([] { throw std::string("text"); }, "text");
  check_throws_with([] { throw "literal"; }, "literal");
  expect_throws_with([] { throw std::invalid_argument(""); }, "");
}

// Every relation of every integer and character type, and pointers against
// 0, compile and hold by value.
TEST(Checks, CharacterTypesAndPointersAgainstZeroCompare) {
  check_eq(L'x', L'x');
  check_eq(u8'x', u8'x');
  check_lt(u'a', u'\xffff');
  check_gt(U'\U0010ffff', 0);
  check_ne(L'a', -1);
  const int* const null = nullptr;
  // A null pointer compares equal to the literal 0, and &three compares unequal to it.
  check_eq(null, 0);
  check_ne(&three, 0);
  VORN_CHECK(null == 0);
  VORN_CHECK(0 != &three);
  // Character types compare with integers by their code values, so U'a' is 97.
  VORN_CHECK(U'a' == 97);
  VORN_CHECK(L'a' >= L'a');
}

// A taken-apart condition keeps the meaning of the expression as written:
// parts joined by && or || short-circuit, character pointers compare as
// pointers, and each side is evaluated once.
TEST(Checks, DecomposedConditionKeepsTheExpressionsMeaning) {
  const int* none = nullptr;
  // Short-circuit keeps its meaning here: the right side would dereference null if it were
  // evaluated.
  VORN_CHECK(none == nullptr || *none == 1);
  const char text[] = "same";
  const char* copy = "same";
  // Two distinct arrays hold the same characters. They are equal as strings but unequal as
  // pointers, so this holds only if the pointers are compared.
  VORN_EXPECT(text != copy);
  int calls = 0;
  // Were the side evaluated again to print it, calls would end at 2.
  VORN_CHECK(++calls == 1);
  EXPECT_EQ(calls, 1);
  VORN_CHECK(-1 < 0u);  // by value, as the comparisons do
  VORN_CHECK(true);
  // A type with an explicit bool conversion is tested as the condition itself.
  VORN_CHECK(std::optional<int>(3));
}

// A failed check inside the body is that check's failure, not an exception
// the outer check judges.
TEST(Checks, FailedCheckInsideABodyPassesThrough) {
  // check_throws must not treat the inner CheckFailure as a wrong exception type, nor may
  // check_nothrow treat it as an unexpected throw. Either way, the inner failure must reach the
  // catch below unchanged.
  const std::function<void()> bodies[] = {
      [] { (void)check_throws<std::runtime_error>([] { check_eq(1, 2); }); },
      [] { check_nothrow([] { check_eq(1, 2); }); },
  };
  for (const auto& body : bodies) {
    try {
      body();
      ADD_FAILURE() << "passed";
    } catch (const CheckFailure& failure) {
      EXPECT_EQ(failure.message, equality("1", "2"));
    }
  }
}

TEST(Checks, FailureCarriesTheCallersPosition) {
  // The check sits two lines below, and the failure must record that line together with this
  // file's path.
  const unsigned line = __LINE__ + 2;
  try {
    check_gt(1, 2);
  } catch (const CheckFailure& failure) {
    EXPECT_EQ(failure.location.line(), line);
    EXPECT_STREQ(failure.location.file_name(), "tests/writing/checks_test.cpp");
  }
}

}  // namespace
