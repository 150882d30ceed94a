/*
 * Finds colour escape sequences for a TERM value. A terminfo library is loaded at run time, that
 * terminal's description is made current under a lock, and setaf is read, or else setf. The
 * description that was current before is then put back. load_terminfo runs once per process, and
 * read_colours only runs while the new description is current.
 */
#include "platform/terminal_colour.hpp"

#include <curses.h>
#include <term.h>

#include <cstdint>
#include <mutex>
#include <type_traits>

#include "platform/optional_library.hpp"
#include "platform/terminal_capability.hpp"

namespace vorn_test::detail {
namespace {

// The terminfo functions colours use, loaded when colour is first decided
// from a terminal description.
struct Terminfo {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetnum) tigetnum = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::tiparm) tiparm = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;

  [[nodiscard]] bool complete() const {
    return setupterm && tigetnum && tigetstr && tiparm && set_curterm && del_curterm;
  }
};

Terminfo load_terminfo() {
  static const OptionalLibrary library(
      {"libtinfo.so.6", "libtinfow.so.6", "libncursesw.so.6", "libncurses.so.6", "libtinfo.so.5"});
  return {.setupterm = library.function<std::remove_pointer_t<decltype(&::setupterm)>>("setupterm"),
          .tigetnum = library.function<std::remove_pointer_t<decltype(&::tigetnum)>>("tigetnum"),
          .tigetstr = library.function<std::remove_pointer_t<decltype(&::tigetstr)>>("tigetstr"),
          .tiparm = library.function<std::remove_pointer_t<decltype(&::tiparm)>>("tiparm"),
          .set_curterm =
              library.function<std::remove_pointer_t<decltype(&::set_curterm)>>("set_curterm"),
          .del_curterm =
              library.function<std::remove_pointer_t<decltype(&::del_curterm)>>("del_curterm")};
}

bool has_capability(const char* value) {
  // tigetstr returns (char*)-1 for a name that is not a string capability and null for one the
  // terminal lacks, and both count as absent here.
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

const char* capability(const Terminfo& ti, const char* name) {
  return ti.tigetstr(const_cast<char*>(name));
}

std::string expand(const Terminfo& ti, const char* capability, int colour) {
  const char* sequence = ti.tiparm(capability, colour);
  // A null expansion becomes an empty sequence, so that colour then prints nothing.
  return sequence != nullptr ? sequence : "";
}

// setaf numbers colours as ANSI does, the older setf as red 4, yellow 6.
std::optional<TerminalColours> read_colours(const Terminfo& ti) {
  // tigetnum gives a negative value when colors is absent or not numeric, so only a positive count
  // goes on.
  if (ti.tigetnum(const_cast<char*>("colors")) <= 0) return std::nullopt;
  const char* sgr0 = capability(ti, "sgr0");
  const std::string reset = has_capability(sgr0) ? sgr0 : "";
  if (const char* setaf = capability(ti, "setaf");
      has_capability(setaf) && takes_one_number(setaf)) {
    return TerminalColours{expand(ti, setaf, 1), expand(ti, setaf, 2), expand(ti, setaf, 3), reset};
  }
  if (const char* setf = capability(ti, "setf"); has_capability(setf) && takes_one_number(setf)) {
    return TerminalColours{expand(ti, setf, 4), expand(ti, setf, 2), expand(ti, setf, 6), reset};
  }
  return std::nullopt;
}

}  // namespace

std::optional<TerminalColours> load_terminal_colours(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  static std::mutex lock;  // the terminfo library keeps global state
  std::lock_guard guard(lock);
  static const Terminfo ti = load_terminfo();
  // ti is loaded only once, so if any of the six functions is missing, every later call returns
  // nullopt.
  if (!ti.complete()) return std::nullopt;
  int status = 0;
  // The description in use before, set again after: set_curterm gives it.
  TERMINAL* previous = ti.set_curterm(nullptr);
  if (ti.setupterm(term, -1, &status) != OK) {
    // If setupterm fails, the description that was current before is set back before returning.
    ti.set_curterm(previous);
    return std::nullopt;
  }
  std::optional<TerminalColours> colours = read_colours(ti);
  // set_curterm returns the description setupterm made, and it is freed here once the previous one
  // is current again.
  ti.del_curterm(ti.set_curterm(previous));
  return colours;
}

}  // namespace vorn_test::detail
