/*
 * Reads the current terminal's terminfo entry into foreground colour sequences and a reset
 * sequence, or nullopt when the terminal can't be set up or has no colours. A mutex serialises the
 * library's global state, and the previously current terminal is restored afterwards.
 */
#include "terminal_colour.hpp"

#include <curses.h>
#include <term.h>

#include <cstdint>
#include <mutex>

namespace vorn_test::detail {
namespace {

bool has_capability(const char* value) {
  // tigetstr reports an absent capability as a null pointer and a non-string capability as
  // (char*)-1, so both are rejected.
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::string foreground_sequence(const char* setaf, int colour) {
  const char* sequence = tiparm(setaf, colour);
  return sequence != nullptr ? sequence : "";
}

}  // namespace

std::optional<TerminalColours> load_terminal_colours() {
  static std::mutex lock;  // the terminfo library keeps global state
  std::lock_guard guard(lock);
  int status = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(nullptr, -1, &status) != OK) return std::nullopt;
  std::optional<TerminalColours> colours;
  const char* setaf = tigetstr(const_cast<char*>("setaf"));
  const char* sgr0 = tigetstr(const_cast<char*>("sgr0"));
  if (tigetnum(const_cast<char*>("colors")) > 0 && has_capability(setaf)) {
    colours = TerminalColours{foreground_sequence(setaf, 1), foreground_sequence(setaf, 2),
                              foreground_sequence(setaf, 3), has_capability(sgr0) ? sgr0 : ""};
  }
  // set_curterm makes previous current again and returns the entry setupterm made, which
  // del_curterm then frees.
  del_curterm(set_curterm(previous));
  return colours;
}

}  // namespace vorn_test::detail
