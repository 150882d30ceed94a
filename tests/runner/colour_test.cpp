// --color: result words coloured from the terminal description, and crafted
// descriptions that must not colour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/entries.hpp"
#include "support/in_process.hpp"
#include "support/subprocess.hpp"

namespace {

using test_support::Invocation;
using test_support::Stdout;
using testing::HasSubstr;

// Builds the environment for one run: TERM names the description to look up and TERMINFO points at
// the test's own terminfo directory, so the runner reads the crafted descriptions kept there.
std::map<std::string, std::optional<std::string>> colour_terminal(const char* term) {
  return {{"TERM", term}, {"TERMINFO", VORN_TERMINFO_DIR}};
}

// With colour forced on, only the result word is wrapped in green (ESC[32m … ESC[m), both on each
// test's line and in the summary, and the rest of each line stays plain.
TEST(Colour, AlwaysColoursResultWordsOnly) {
  auto result = test_support::run(
      {VORN_TESTS_EXE, {"--color", "always", "--test-threads=1"}, colour_terminal("vorn-colour")});
  EXPECT_THAT(result.out, HasSubstr("test tests::applies_korvane_fields ... \x1b[32mok\x1b[m\n"));
  EXPECT_THAT(result.out, HasSubstr("test result: \x1b[32mok\x1b[m. 3 passed;"));
  // A description named vorn-mono and a name with no description both give no escape at all, even
  // with colour forced; the second run also checks the joined `--color=always` spelling.
  auto mono =
      test_support::run({VORN_TESTS_EXE, {"--color", "always"}, colour_terminal("vorn-mono")});
  EXPECT_THAT(mono.out, testing::Not(HasSubstr("\x1b[")));
  auto unknown =
      test_support::run({VORN_TESTS_EXE, {"--color=always"}, colour_terminal("no-such")});
  EXPECT_THAT(unknown.out, testing::Not(HasSubstr("\x1b[")));
}

// With auto, colour needs both a terminal on standard output and captured output.
TEST(Colour, AutoColoursOnlyATerminalWithCapture) {
  Invocation terminal{VORN_TESTS_EXE, {"--test-threads=1"}, colour_terminal("vorn-colour")};
  terminal.stdout_mode = Stdout::terminal;
  EXPECT_THAT(test_support::run(terminal).out, HasSubstr("\x1b[32mok\x1b[m"));
  // The arguments now also hold --no-capture while stdout is still a terminal, so only the missing
  // capture can explain the plain output.
  terminal.args.push_back("--no-capture");
  EXPECT_THAT(test_support::run(terminal).out, testing::Not(HasSubstr("\x1b[")));
  // Assigning to args drops --test-threads=1 and --no-capture, so here only never turns colour
  // off.
  terminal.args = {"--color=never"};
  EXPECT_THAT(test_support::run(terminal).out, testing::Not(HasSubstr("\x1b[")));
  // stdout_mode is not set to terminal here, so auto gives no colour even though TERM names a
  // colour description.
  auto piped = test_support::run({VORN_TESTS_EXE, {}, colour_terminal("vorn-colour")});
  EXPECT_THAT(piped.out, testing::Not(HasSubstr("\x1b[")));
}

// In the terse format each of the three passing tests prints one dot, and each dot is wrapped in
// its own green sequence rather than sharing one.
TEST(Colour, TerseMarksAreColoured) {
  auto result = test_support::run(
      {VORN_TESTS_EXE, {"--color", "always", "-q"}, colour_terminal("vorn-colour")});
  EXPECT_THAT(result.out, HasSubstr("\x1b[32m.\x1b[m\x1b[32m.\x1b[m\x1b[32m.\x1b[m\n"));
}

// Crafted terminal descriptions: colour only from a capability that takes a
// number, never a crash or memory in the report.
struct TerminalCase {
  const char* term;
  bool coloured;
  // Only read when coloured is true; the non-coloured cases leave it empty.
  std::string ok;  // the coloured result word, when coloured
};

// Every crafted description must still give a normal run: no signal, status 0 and the usual
// summary. The non-coloured ones are checked for any ESC byte at all, which is stricter than
// looking for "ESC[".
TEST(Colour, ColourOnlyFromNumericCapabilities) {
  const std::vector<TerminalCase> cases{
      {"vorn-string-setaf", false},
      {"vorn-far-parameter", false},
      {"vorn-setf", true, "\x1b[32mok\x1b[m"},
      {"vorn-colour", true, "\x1b[32mok\x1b[m"},
  };
  for (const TerminalCase& c : cases) {
    const auto result = test_support::run(
        {VORN_TESTS_EXE, {"--color=always"}, {{"TERM", c.term}, {"TERMINFO", VORN_TERMINFO_DIR}}});
    EXPECT_EQ(result.signal, 0) << c.term;
    EXPECT_EQ(result.status, 0) << c.term;
    EXPECT_THAT(result.out, HasSubstr("3 passed; 0 failed;")) << c.term;
    if (c.coloured) {
      EXPECT_THAT(result.out, HasSubstr(c.ok)) << c.term;
    } else {
      EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << c.term;
    }
  }
}

// One empty test that always passes, so the in-process runs below report a single ok.
void pass() {}
constexpr vorn_test::TestEntry passing =
    test_support::make_entry("colour::passes", &test_support::run<pass>, "colour.cpp");

// TERM comes from the runner's environment, not from the process's.
TEST(Colour, TermComesFromTheInjectedEnvironment) {
  ::setenv("TERMINFO", VORN_TERMINFO_DIR, 1);
  ::unsetenv("TERM");
  // The process has TERMINFO set but no TERM, so TERM reaches the runner only through the
  // environment map passed to run_in_process.
  const auto injected =
      test_support::run_in_process({&passing}, {"--color=always"}, {{"TERM", "vorn-colour"}});
  EXPECT_THAT(injected.out, HasSubstr("\x1b[32mok\x1b[m"));
  ::setenv("TERM", "vorn-colour", 1);
  // Now only the process has TERM and no map is passed, so the output must have no ESC byte.
  const auto process_only = test_support::run_in_process({&passing}, {"--color=always"});
  EXPECT_EQ(process_only.out.find('\x1b'), std::string::npos);
  ::unsetenv("TERM");
  ::unsetenv("TERMINFO");
}

}  // namespace
