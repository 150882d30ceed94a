// What a failed check shows of values that a naive printer gets wrong:
// character pointers and arrays, byte pointers, control characters, and
// values too large or endless to print whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <list>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "vorn_test/check.hpp"

namespace {

using namespace vorn_test;

// "  left:" has two leading spaces and " right:" one, so the two colons line up.
std::string equality(const std::string& left, const std::string& right) {
  return "check failed: left == right\n  left: " + left + "\n right: " + right;
}

// Returns the message of a thrown CheckFailure, or "(passed)" when the callable returns normally.
// Exceptions of any other type propagate to the caller.
std::string failure_of(const std::function<void()>& failing) {
  try {
    failing();
  } catch (const CheckFailure& failure) {
    return failure.message;
  }
  return "(passed)";
}

// Counts up without end; equal to no other.
struct Endless {
  // operator!= always answers true, so a loop from begin never reaches end and the printer must
  // cut the output short itself.
  struct Iterator {
    int value = 0;
    int operator*() const { return value; }
    Iterator& operator++() {
      ++value;
      return *this;
    }
    bool operator!=(const Iterator&) const { return true; }
  };
  Iterator begin() const { return {}; }
  Iterator end() const { return {}; }
  // With operator== always false, check_eq always fails and prints both operands.
  bool operator==(const Endless&) const { return false; }
};

struct Escaping {
  bool operator==(const Escaping&) const { return false; }
  friend std::ostream& operator<<(std::ostream& out, const Escaping&) {
    // The output holds an escape sequence and a newline, which the expected message shows escaped
    // as \x1b and \n.
    return out << "a\x1b[31mb\nc";
  }
};

// Nested twelve deep: [[[[...]]]].
struct Deep {
  std::vector<Deep> inner;
  auto begin() const { return inner.begin(); }
  auto end() const { return inner.end(); }
  bool operator==(const Deep&) const { return false; }
};

// deep(0) is an empty Deep and deep(1) prints as "[[]]". deep(12) would need 13 bracket pairs,
// while the expected text stops at eight levels followed by "...".
Deep deep(int levels) { return levels == 0 ? Deep{} : Deep{{deep(levels - 1)}}; }

std::string repeated(const std::string& item, int times) {
  std::string out;
  // repeated("7", 3) gives "7, 7, 7".
  for (int i = 0; i < times; ++i) out += (i == 0 ? "" : ", ") + item;
  return out;
}

struct Case {
  const char* kind;
  std::function<void()> failing;
  std::string message;
};

// Neither array holds a terminating zero, so a printer that stopped at a zero would read past
// their three bytes.
const char unterminated[3] = {'a', 'b', 'c'};
const char other[3] = {'a', 'b', 'd'};

// Each row gives a label, a callable that runs one check_eq, and the exact message expected from
// it, or "(passed)".
const Case cases[] = {
    {"character pointers compare as text", [] { check_eq(std::string("abc").c_str(), "abc"); },
     "(passed)"},
    {"character pointers differ as text", [] { check_eq(std::string("abc").c_str(), "abd"); },
     equality("\"abc\"", "\"abd\"")},
    {"null character pointer", [] { check_eq(static_cast<const char*>(nullptr), "x"); },
     equality("nullptr", "\"x\"")},
    {"two null character pointers are equal",
     [] { check_eq(static_cast<const char*>(nullptr), static_cast<char*>(nullptr)); }, "(passed)"},
    {"array read within its size", [] { check_eq(unterminated, other); },
     equality("\"abc\"", "\"abd\"")},
    {"array ends at its zero", [] { check_eq(unterminated, "abc"); }, "(passed)"},
    {"control characters escaped", [] { check_eq(std::string("\x1b[0m"), ""); },
     equality("\"\\x1b[0m\"", "\"\"")},
    {"operator<< output escaped", [] { check_eq(Escaping{}, Escaping{}); },
     equality("a\\x1b[31mb\\nc", "a\\x1b[31mb\\nc")},
    {"container: first elements and how many more",
     [] { check_eq(std::vector<int>(1000000, 7), std::vector<int>{}); },
     equality("[" + repeated("7", 32) + ", ... (999968 more)]", "[]")},
    {"container without a size", [] { check_eq(Endless{}, Endless{}); },
     equality("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, "
              "23, 24, 25, 26, 27, 28, 29, 30, 31, ... (more)]",
              "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, "
              "23, 24, 25, 26, 27, 28, 29, 30, 31, ... (more)]")},
    {"long string: its start and length", [] { check_eq(std::string(100000, 'x'), "y"); },
     equality("\"" + std::string(256, 'x') + "\"... (100000 bytes)", "\"y\"")},
    {"nesting depth bounded", [] { check_eq(deep(12), Deep{}); },
     equality("[[[[[[[[...]]]]]]]]", "[]")},
};

// Parameter descriptions show the row's label instead of the raw bytes of the Case.
void PrintTo(const Case& row, std::ostream* out) { *out << row.kind; }

class ShownValue : public testing::TestWithParam<Case> {};

TEST_P(ShownValue, IsWhatIsCompared) {
  EXPECT_EQ(failure_of(GetParam().failing), GetParam().message);
}

// Turns each label into a test name by replacing every non-alphanumeric character with '_'. For
// example, "null character pointer" becomes "null_character_pointer".
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.kind; *c != '\0'; ++c) {
    // The cast to unsigned char keeps negative char values out of isalnum.
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Values, ShownValue, testing::ValuesIn(cases), case_name);

TEST(ShownValue, BytePointersShowAsAddresses) {
  // The bytes hold 0x1b and 'A'. std::uint8_t pointers must still print as addresses, so the regex
  // accepts any hex address.
  const std::uint8_t bytes[] = {0x1b, 'A', 0};
  const std::uint8_t* left = bytes;
  const std::uint8_t* right = bytes + 1;
  const std::string message = failure_of([&] { check_eq(left, right); });
  EXPECT_TRUE(std::regex_match(message, std::regex(equality("0x[0-9a-f]+", "0x[0-9a-f]+"))))
      << message;
  const std::string null =
      failure_of([&] { check_eq(static_cast<const std::uint8_t*>(nullptr), right); });
  EXPECT_TRUE(std::regex_match(null, std::regex(equality("nullptr", "0x[0-9a-f]+")))) << null;
}

TEST(ShownValue, HugeContainersStayShort) {
  const std::vector<std::vector<int>> huge(1000, std::vector<int>(1000, 1));
  const std::list<std::string> strings(1000, std::string(1000, 's'));
  // A million nested integers and a million string bytes must both produce messages of bounded
  // length.
  EXPECT_LT(failure_of([&] { check_eq(huge, decltype(huge){}); }).size(), 10000u);
  EXPECT_LT(failure_of([&] { check_eq(strings, decltype(strings){}); }).size(), 20000u);
}

}  // namespace
