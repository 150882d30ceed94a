#include "platform/terminal_colour.hpp"

#include <curses.h>
#include <term.h>

#include <cstdint>
#include <mutex>

#include "platform/terminal_capability.hpp"

namespace vorn_test::detail {
namespace {

bool has_capability(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

const char* capability(const char* name) { return tigetstr(const_cast<char*>(name)); }

std::string expand(const char* capability, int colour) {
  const char* sequence = tiparm(capability, colour);
  return sequence != nullptr ? sequence : "";
}

// setaf numbers colours as ANSI does, the older setf as red 4, yellow 6.
std::optional<TerminalColours> read_colours() {
  if (tigetnum(const_cast<char*>("colors")) <= 0) return std::nullopt;
  const char* sgr0 = capability("sgr0");
  const std::string reset = has_capability(sgr0) ? sgr0 : "";
  if (const char* setaf = capability("setaf"); has_capability(setaf) && takes_one_number(setaf)) {
    return TerminalColours{expand(setaf, 1), expand(setaf, 2), expand(setaf, 3), reset};
  }
  if (const char* setf = capability("setf"); has_capability(setf) && takes_one_number(setf)) {
    return TerminalColours{expand(setf, 4), expand(setf, 2), expand(setf, 6), reset};
  }
  return std::nullopt;
}

}  // namespace

std::optional<TerminalColours> load_terminal_colours(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  static std::mutex lock;  // the terminfo library keeps global state
  std::lock_guard guard(lock);
  int status = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, -1, &status) != OK) return std::nullopt;
  std::optional<TerminalColours> colours = read_colours();
  del_curterm(set_curterm(previous));
  return colours;
}

}  // namespace vorn_test::detail
