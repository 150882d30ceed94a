// --logfile: the lines a run and a listing write, and paths it cannot use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/subprocess.hpp"

namespace {

using testing::HasSubstr;

// Names of the three tests in VORN_TESTS_EXE, in the order a listing gives them. The tests check
// what --logfile writes for a run and for a listing, and the I/O error and exit status 101 for
// each path that cannot be opened.
const std::string t1 = "tests::applies_korvane_fields";
const std::string t2 = "tests::run_relocation_is_image_relative";
const std::string t3 = "tests::section_alignment_uses_absolute_image_address";

TEST(Logfile, RunAndListWriteTheirLines) {
  const std::string path = testing::TempDir() + "vorn-log-" + std::to_string(::getpid());
  auto run = test_support::run(
      {VORN_TESTS_EXE, {"--logfile", path, "--test-threads=1", "--skip", "run_"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "warning: `--logfile` is deprecated");
  std::ifstream log(path);
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(text, "ok " + t1 + "\nok " + t3 + "\n");
  // The same path is reused, and the listing's text must be all that remains, so the file is
  // rewritten rather than appended to.
  auto list = test_support::run({VORN_TESTS_EXE, {"--list", "--logfile=" + path}});
  EXPECT_EQ(list.status, 0);
  std::ifstream relisted(path);
  std::string listed((std::istreambuf_iterator<char>(relisted)), {});
  EXPECT_EQ(listed, "test " + t1 + "\ntest " + t2 + "\ntest " + t3 + "\n");
  std::remove(path.c_str());
}

TEST(Logfile, UncreatablePathIsAnIoError) {
  // One missing parent directory and one directory given as the file, each with no mode flag at
  // all.
  for (const std::string path : {"/nonexistent-dir/log", "/proc"}) {
    auto result = test_support::run({VORN_TESTS_EXE, {"--logfile", path}});
    EXPECT_EQ(result.status, 101) << path;
    // Even a plain run reports the failure as "when listing tests", and nothing reaches standard
    // output.
    EXPECT_THAT(result.err, testing::StartsWith("warning: `--logfile` is deprecated"
                                                "error: io error when listing tests: Os { code: "));
    EXPECT_EQ(result.out, "");
  }
}

TEST(Logfile, EveryUnusablePathIsAnIoErrorWithItsCause) {
  // Each unusable path is paired with the error kind its message must name.
  const std::vector<std::pair<std::string, std::string>> paths{
      {"/nonexistent-folder/log", "kind: NotFound"},
      {"/sys/vorn-log", "kind: PermissionDenied"},  // not writable, even for root
      {"/proc", "kind: IsADirectory"},
  };
  for (const auto& [path, kind] : paths) {
    // Both a listing and an exact-match run must fail the same way before printing anything.
    for (const char* mode : {"--list", "--exact"}) {
      auto result = test_support::run({VORN_TESTS_EXE, {"--logfile", path, mode}});
      EXPECT_EQ(result.status, 101) << path;
      EXPECT_THAT(result.err, HasSubstr("error: io error when listing tests: Os { code: "));
      EXPECT_THAT(result.err, HasSubstr(kind)) << path;
      EXPECT_EQ(result.out, "") << path;
    }
  }
}

}  // namespace
