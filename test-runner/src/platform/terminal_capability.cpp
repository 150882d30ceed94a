/*
 * Checks a terminfo parameterised string in a single pass. takes_one_number finds each '%'.
 * skip_sequence recognises the sequence after it and moves the shared index past it.
 * skip_conversion handles the printf-like numeric conversions that skip_sequence does not list.
 * One unrecognised sequence rejects the whole string.
 */
#include "platform/terminal_capability.hpp"

namespace vorn_test::detail {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Skips a printf-like conversion after '%': [:][flags][width][.precision]
// then d, o, x, X or c. Returns false for %s or anything unknown.
bool skip_conversion(std::string_view text, std::size_t& at) noexcept {
  if (at < text.size() && text[at] == ':') ++at;
  while (at < text.size() &&
         (text[at] == '-' || text[at] == '+' || text[at] == '#' || text[at] == ' '))
    ++at;
  while (at < text.size() && is_digit(text[at])) ++at;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
  }
  // A string that ends inside a conversion, such as "%5" or "%.", is rejected rather than read
  // past its end.
  if (at >= text.size()) return false;
  const char conversion = text[at++];
  return conversion == 'd' || conversion == 'o' || conversion == 'x' || conversion == 'X' ||
         conversion == 'c';
}

// One sequence after '%', at points past the '%'.
bool skip_sequence(std::string_view text, std::size_t& at) noexcept {
  if (at >= text.size()) return false;
  const char c = text[at];
  switch (c) {
    case '%':
    case 'i':
    case '+':
    case '-':
    case '*':
    case '/':
    case 'm':
    case '&':
    case '|':
    case '^':
    case '=':
    case '>':
    case '<':
    case 'A':
    case 'O':
    case '!':
    case '~':
    case '?':
    case 't':
    case 'e':
    case ';': ++at; return true;
    case 'p':  // only the one parameter given
      // Here at points at 'p', so "%p1" moves at forward by two, while "%p2" or a bare "%p" at the
      // end returns false.
      if (at + 1 >= text.size() || text[at + 1] != '1') return false;
      at += 2;
      return true;
    case 'P':
    case 'g':
      if (at + 1 >= text.size() || !is_letter(text[at + 1])) return false;
      at += 2;
      return true;
    case '\'':  // a character constant: %'c'
      if (at + 2 >= text.size() || text[at + 2] != '\'') return false;
      at += 3;
      return true;
    case '{': {  // an integer constant: %{nn}
      std::size_t end = at + 1;
      while (end < text.size() && is_digit(text[end])) ++end;
      // An empty constant "%{}" is rejected, and so are digits with no closing brace, such as
      // "%{12".
      if (end == at + 1 || end >= text.size() || text[end] != '}') return false;
      at = end + 1;
      return true;
    }
    default: return skip_conversion(text, at);
  }
}

}  // namespace

bool takes_one_number(std::string_view capability) noexcept {
  for (std::size_t at = 0; at < capability.size();) {
    // at has already moved past the '%', so a '%' that ends the string reaches skip_sequence with
    // at equal to the size and is rejected.
    if (capability[at++] != '%') continue;
    if (!skip_sequence(capability, at)) return false;
  }
  return true;
}

}  // namespace vorn_test::detail
