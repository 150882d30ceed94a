// The text of shown values, within bounds.
#include "vorn_test/detail/show.hpp"

#include <charconv>
#include <sstream>
#include <string>

#include "platform/runtime_anchor.hpp"
#include "run/escape.hpp"

namespace vorn_test::detail {
namespace {

constexpr std::size_t max_elements = 32;  // of one container
constexpr std::size_t max_depth = 8;      // of nested values
constexpr std::size_t max_string = 256;   // bytes of one string shown
// Once the text passes this size, element() refuses further elements of any container.
constexpr std::size_t max_total = 4096;   // after which containers stop

template <class T>
void append_shortest(std::string& out, T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

// depth counts enter() calls not yet undone by leave(); stream is reset by each stream() call and
// drained by end_stream().
struct Printer::State {
  std::string text;
  std::size_t depth = 0;
  std::ostringstream stream;
};

Printer::Printer() : state_(new State) {}
Printer::~Printer() { delete state_; }

void Printer::raw(Text text) { state_->text.append(text.chars, text.length); }

void Printer::string(Text text) {
  std::string& out = state_->text;
  // A 300-byte string shows its first 256 bytes escaped, then `... (300 bytes)`.
  const bool long_text = text.length > max_string;
  out += '"';
  append_escaped(out, {text.chars, long_text ? max_string : text.length}, '"');
  out += '"';
  if (long_text) out += "... (" + std::to_string(text.length) + " bytes)";
}

void Printer::character(char c) {
  std::string& out = state_->text;
  out += '\'';
  append_escaped(out, {&c, 1}, '\'');
  out += '\'';
}

void Printer::boolean(bool value) { state_->text += value ? "true" : "false"; }
void Printer::integer(long long value) { state_->text += std::to_string(value); }
void Printer::integer(unsigned long long value) { state_->text += std::to_string(value); }
void Printer::floating(float value) { append_shortest(state_->text, value); }
void Printer::floating(double value) { append_shortest(state_->text, value); }
void Printer::floating(long double value) { append_shortest(state_->text, value); }

void Printer::pointer(const void* address) {
  if (address == nullptr) {
    state_->text += "nullptr";
    return;
  }
  // 18 bytes on a 64-bit platform, room for the 16 hex digits of any address.
  char buffer[2 + 2 * sizeof(void*)];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, reinterpret_cast<std::uintptr_t>(address), 16);
  state_->text += "0x";
  state_->text.append(buffer, result.ptr);
}

void Printer::bytes(const void* object, std::size_t size) {
  constexpr char digits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(object);
  std::string& out = state_->text;
  // Each byte is shown as two lowercase hex digits, so bytes 0x0a and 0xff of a 2-byte object give
  // `2 bytes: [0a ff]`.
  out += std::to_string(size) + " bytes: [";
  const std::size_t shown = size > max_string ? max_string : size;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i != 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xf];
  }
  if (shown < size) out += " ...";
  out += ']';
}

bool Printer::enter() {
  // Past 8 nested levels the value is shown as `...`; a caller should leave only after an enter
  // that returned true, since leave() always decrements.
  if (state_->depth >= max_depth) {
    state_->text += "...";
    return false;
  }
  ++state_->depth;
  return true;
}

void Printer::leave() { --state_->depth; }

bool Printer::element(std::size_t index) {
  // An element is refused at index 32 or once the text exceeds 4096 bytes; every element but the
  // first is preceded by a separator.
  if (index >= max_elements || state_->text.size() > max_total) return false;
  if (index != 0) state_->text += ", ";
  return true;
}

void Printer::more(std::size_t count) {
  // No separator is written when nothing of the container was shown yet, as in `[... (5 more)`.
  if (!state_->text.ends_with('[')) state_->text += ", ";
  state_->text += "... (" + std::to_string(count) + " more)";
}

void Printer::more_unknown() {
  if (!state_->text.ends_with('[')) state_->text += ", ";
  state_->text += "... (more)";
}

std::ostream& Printer::stream() {
  // Both the contents and the error flags are reset, so each use starts empty and writable.
  state_->stream.str({});
  state_->stream.clear();
  return state_->stream;
}

void Printer::end_stream() {
  const std::string streamed = std::move(state_->stream).str();
  const bool long_text = streamed.size() > max_string;
  append_escaped(state_->text, std::string_view(streamed).substr(0, max_string), '\0');
  if (long_text) state_->text += "... (" + std::to_string(streamed.size()) + " bytes)";
}

// The view points into the Printer's own string and lasts only until the next append or the
// Printer's destruction.
Text Printer::text() const { return {state_->text.data(), state_->text.size()}; }

}  // namespace vorn_test::detail

VORN_TEST_RUNTIME_ANCHOR(show);
