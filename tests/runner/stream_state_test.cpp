// No state of the standard streams leaks from one test into the next.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/subprocess.hpp"

namespace {

using testing::HasSubstr;

// The first test writes a null `const char*` (badbit) and sets hex; the
// second's output is whole and in decimal. One thread: tests that run at
// the same time share the stream objects, so only a test that starts after
// another has ended is sure to find them reset.
TEST(StreamState, EachTestStartsWithGoodStreams) {
  for (const char* threads : {"--test-threads=1"}) {
    auto result = test_support::run(
        {VORN_RUN_END_FIXTURE_EXE, {threads}, {{"FIXTURE_TABLE", "stream_state"}}});
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_THAT(result.out, HasSubstr("---- streams::b_prints_later stdout ----\n"
                                      "a later test prints 42\n"))
        << threads;
  }
}

}  // namespace
