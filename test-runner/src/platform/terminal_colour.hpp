// Foreground colours from the terminal description found through TERM.
#pragma once

#include <optional>
#include <string>

namespace vorn_test::detail {

enum class Colour : std::uint8_t { red = 1, green = 2, yellow = 3 };

struct TerminalColours {
  std::string red, green, yellow, reset;

  [[nodiscard]] const std::string& start(Colour colour) const {
    return colour == Colour::red ? red : colour == Colour::green ? green : yellow;
  }
};

// The escape sequences of the terminal named term (the value of TERM),
// looked up in the terminfo database (TERMINFO, TERMINFO_DIRS); nullopt
// when term is unset or empty, no description is found, or it offers no
// foreground colours whose capability takes just a number.
[[nodiscard]] std::optional<TerminalColours> load_terminal_colours(const char* term);

}  // namespace vorn_test::detail
