// The libraries a run loads only when it needs them: the terminal library
// when colour is decided, libdw with the first backtrace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/subprocess.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

#if VORN_TEST_HAVE_LIBDW
// Whether a failure with a trace is expected to map libdw and libelf depends on the build.
constexpr bool traces_load_libdw = true;
#else
constexpr bool traces_load_libdw = false;  // a build without libdw never loads it
#endif

// One run: what to execute, its arguments and environment, and whether the terminal library and
// libdw should appear in the loader's log.
struct LoadCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> environment;
  bool loads_terminfo;
  bool loads_libdw;
};

// LD_DEBUG=files names each object the dynamic loader maps, as "file=NAME".
TEST(StartOnDemand, LoadsEachLibraryOnlyWhenTheRunNeedsIt) {
  // TERM names a description found in the build's terminfo directory, so colour can be decided
  // from it.
  const std::map<std::string, std::optional<std::string>> colour_terminal = {
      {"TERM", "vorn-colour"}, {"TERMINFO", VORN_TERMINFO_DIR}};
  // Only colour always maps the terminal library, and only a failure with a trace asked for maps
  // libdw; a passing run with traces asked for maps neither.
  const LoadCase cases[] = {
      {"passing run", VORN_TESTS_EXE, {}, {}, false, false},
      {"passing run, traces asked for",
       VORN_TESTS_EXE,
       {},
       {{"VORN_BACKTRACE", "1"}},
       false,
       false},
      {"colour always", VORN_TESTS_EXE, {"--color", "always"}, colour_terminal, true, false},
      {"colour never", VORN_TESTS_EXE, {"--color", "never"}, colour_terminal, false, false},
      {"failure with a trace",
       VORN_FIXTURE_EXE,
       {},
       {{"FIXTURE_TABLE", "mixed"}, {"VORN_BACKTRACE", "1"}},
       false,
       traces_load_libdw},
      {"failure without a trace", VORN_FIXTURE_EXE, {}, {{"FIXTURE_TABLE", "mixed"}}, false, false},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::Invocation invocation{c.program, c.args, c.environment};
    // The loader writes this log to standard error, which is why result.err is searched.
    invocation.environment["LD_DEBUG"] = "files";
    const auto result = test_support::run(invocation);
    // Turns an expected load into a contains matcher and an expected absence into its negation.
    const auto loads = [](bool loaded, const char* file) {
      return loaded ? testing::Matcher<std::string>(HasSubstr(file))
                    : testing::Matcher<std::string>(Not(HasSubstr(file)));
    };
    EXPECT_THAT(result.err, loads(c.loads_terminfo, "file=libtinfo.so"));
    EXPECT_THAT(result.err, loads(c.loads_libdw, "file=libdw.so"));
    EXPECT_THAT(result.err, loads(c.loads_libdw, "file=libelf.so"));
  }
}

}  // namespace
