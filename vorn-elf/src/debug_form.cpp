// Debug form of ElfError.
#include <cstring>
#include <ostream>

#include "quoted_text.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

using detail::append_quoted;

// GNU strerror_r may return a pointer other than buffer. Either way the text is copied into the
// returned std::string before buffer goes out of scope.
std::string os_message(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text;
}

// Merges the lambdas into one visitor whose operator() overloads cover every alternative.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

void append_io(std::string& out, const Io& io) {
  std::visit(Overloaded{
                 [&](const Io::Os& os) {
                   // The Os shape stores only the code; its kind and message are derived from that
                   // code when the text is printed.
                   out += "Os { code: " + std::to_string(os.code) + ", kind: ";
                   out += io_kind_name(io_kind_from_os(os.code));
                   out += ", message: ";
                   append_quoted(out, os_message(os.code));
                   out += " }";
                 },
                 [&](const Io::Simple& simple) {
                   out += "Kind(";
                   out += io_kind_name(simple.kind);
                   out += ')';
                 },
                 [&](const Io::SimpleMessage& simple) {
                   out += "Error { kind: ";
                   out += io_kind_name(simple.kind);
                   out += ", message: ";
                   append_quoted(out, simple.message);
                   out += " }";
                 },
                 [&](const Io::Custom& custom) {
                   out += "Custom { kind: ";
                   out += io_kind_name(custom.kind);
                   out += ", error: ";
                   // An empty shared_ptr prints as None instead of being dereferenced.
                   out += custom.error ? custom.error->debug_form() : "None";
                   out += " }";
                 },
             },
             io.repr);
}

// Writes only the payload; debug_string adds the variant's name and the surrounding parentheses.
void append_payload(std::string& out, const ElfError& error) {
  std::visit(Overloaded{
                 [&](const Io& io) { append_io(out, io); },
                 [&](const Object& object) {
                   out += "Error(";
                   append_quoted(out, object.message);
                   out += ')';
                 },
                 [&](const Json& json) {
                   out += "Error(";
                   append_quoted(out, json_code_description(json.code));
                   out += ", line: " + std::to_string(json.line);
                   out += ", column: " + std::to_string(json.column) + ")";
                 },
                 [&](const Tool& tool) { append_quoted(out, tool.text); },
                 [&](const Link& link) { append_quoted(out, link.message); },
             },
             static_cast<const ElfError::variant&>(error));
}

// Indexed by error.index(), so the names must follow the order of ElfError's alternatives.
constexpr std::string_view variant_names[] = {"Io", "Object", "Json", "Tool", "Link"};

}  // namespace

std::string debug_string(const ElfError& error) {
  // An exception during assignment can leave the error without a variant.
  if (error.valueless_by_exception()) return "valueless";
  // For example, a Link holding "relocation outside section" has index 4 and renders as
  // Link("relocation outside section").
  std::string out{variant_names[error.index()]};
  out += '(';
  append_payload(out, error);
  out += ')';
  return out;
}

std::ostream& operator<<(std::ostream& out, const ElfError& error) {
  // The stream receives exactly the text debug_string builds.
  return out << debug_string(error);
}

}  // namespace vorn_elf
