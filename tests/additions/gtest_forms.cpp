// GoogleTest forms through the compat header, each test with a known
// outcome: the name says "Passes", "Fails" or "Skips".
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

bool both_positive(int a, int b) { return a > 0 && b > 0; }

// A predicate-format function: text is the argument's source text, so EXPECT_PRED_FORMAT1(is_even,
// 5) would fail with "5 = 5 is odd".
testing::AssertionResult is_even(const char* text, int n) {
  if (n % 2 == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << text << " = " << n << " is odd";
}

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};
// PrintTo is found by argument lookup and makes a failed comparison print "Point(3, 4)", which the
// compat test looks for.
void PrintTo(const Point& point, std::ostream* out) {
  *out << "Point(" << point.x << ", " << point.y << ")";
}

TEST(Forms, Passes) {
  EXPECT_EQ(2, 1 + 1);
  EXPECT_NE(1, 2);
  EXPECT_LT(1, 2);
  EXPECT_LE(2, 2);
  EXPECT_GT(3, 2);
  EXPECT_GE(3, 3);
  EXPECT_TRUE(true);
  EXPECT_FALSE(false);
  EXPECT_STREQ("abc", std::string("abc").c_str());
  EXPECT_STRNE("abc", "abd");
  EXPECT_STRCASEEQ("ABC", "abc");
  EXPECT_STRCASENE("ABC", "abd");
  // FLOAT_EQ and DOUBLE_EQ compare within a few units in the last place, so the rounding in 0.1 +
  // 0.2 still equals 0.3 here.
  EXPECT_FLOAT_EQ(0.1f + 0.2f, 0.3f);
  EXPECT_DOUBLE_EQ(0.1 + 0.2, 0.3);
  EXPECT_NEAR(1.0, 1.05, 0.1);
  EXPECT_THROW(throw std::runtime_error("x"), std::runtime_error);
  EXPECT_ANY_THROW(throw 1);
  EXPECT_NO_THROW((void)0);
  EXPECT_PRED2(both_positive, 1, 2);
  EXPECT_PRED_FORMAT1(is_even, 4);
  EXPECT_EQ(Point({1, 2}), Point({1, 2}));
  // Streamed text only shows on failure, so this message never appears.
  ASSERT_EQ(1, 1) << "never shown";
  SUCCEED() << "fine";
}

TEST(Forms, DeathPasses) {
  // An empty pattern matches any standard-error text; the second check matches "dying" against
  // "dying words".
  EXPECT_DEATH(std::abort(), "");
  EXPECT_DEATH(
      {
        std::cerr << "dying words";
        std::exit(3);
      },
      "dying");
  EXPECT_EXIT(std::exit(7), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(std::raise(SIGKILL), testing::KilledBySignal(SIGKILL), "");
}

// The statement returns normally instead of dying, so the death check fails.
TEST(Forms, DeathFails) { EXPECT_DEATH((void)0, ""); }

// EXPECT_ goes on after a failure; the streamed message shows with it.
TEST(Forms, NonFatalFails) {
  EXPECT_EQ(1, 2) << "streamed " << 42;
  std::cout << "went on\n";
}

// Stays 0, because ASSERT_TRUE returns from asserts_false before the increment.
int after_assert = 0;
void asserts_false() {
  ASSERT_TRUE(false) << "helper";
  ++after_assert;
}

// ASSERT_ returns from its function only; the caller goes on.
TEST(Forms, FatalFails) {
  asserts_false();
  std::cout << "fatal " << testing::Test::HasFatalFailure() << " after " << after_assert << "\n";
}

// EXPECT_EQ compares char pointers as addresses, STREQ as text.
TEST(Forms, CharPointersPasses) {
  // a and b are distinct arrays holding equal text, so their pointers differ while STREQ matches.
  char a[] = "same";
  char b[] = "same";
  const char* pa = a;
  EXPECT_NE(pa, static_cast<const char*>(b));
  EXPECT_EQ(pa, static_cast<const char*>(a));
  EXPECT_STREQ(a, b);
}

TEST(Forms, PrintToFails) { EXPECT_EQ(Point({1, 2}), Point({3, 4})); }

TEST(Forms, SkipSkips) {
  // GTEST_SKIP returns from the body, so ADD_FAILURE never runs and the test is reported as
  // ignored.
  GTEST_SKIP() << "not here";
  ADD_FAILURE() << "never";
}

TEST(Forms, AddFailureFails) { ADD_FAILURE() << "added"; }

TEST(Forms, ScopedTraceFails) {
  SCOPED_TRACE("in the trace");
  FAIL() << "failed";
}

// Both Counted tests expect 1, so SetUpTestSuite must run once for the suite, not once per test.
int suite_set_ups = 0;

class Counted : public testing::Test {
 protected:
  static void SetUpTestSuite() { ++suite_set_ups; }
  void SetUp() override { std::cout << "SetUp\n"; }
  void TearDown() override { std::cout << "TearDown\n"; }
  int value = 1;
};

TEST_F(Counted, SuiteSetUpOncePasses) { EXPECT_EQ(suite_set_ups, 1); }
TEST_F(Counted, SuiteSetUpOnceAgainPasses) { EXPECT_EQ(suite_set_ups, value); }

class SetUpAsserts : public testing::Test {
 protected:
  // A failed ASSERT in SetUp fails the test and skips the body, yet TearDown still runs.
  void SetUp() override { ASSERT_TRUE(false) << "in SetUp"; }
  void TearDown() override { std::cout << "TearDown after failed SetUp\n"; }
};

TEST_F(SetUpAsserts, BodySkippedFails) { std::cout << "body ran\n"; }

class Param : public testing::TestWithParam<int> {};
TEST_P(Param, PositivePasses) { EXPECT_GT(GetParam(), 0); }
INSTANTIATE_TEST_SUITE_P(Small, Param, testing::Values(1, 2, 3));
// Range(1, 7, 3) yields 1 and 4, which the generator names n1 and n4.
INSTANTIATE_TEST_SUITE_P(Ranged, Param, testing::Range(1, 7, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return "n" + std::to_string(info.param);
                         });

class Pairs : public testing::TestWithParam<std::tuple<bool, int>> {};
TEST_P(Pairs, CombinedPasses) { EXPECT_GE(std::get<1>(GetParam()), 5); }
// An empty prefix gives names without a slash; Combine yields (false, 5), (false, 6), (true, 5)
// and (true, 6), numbered 0 to 3.
INSTANTIATE_TEST_SUITE_P(, Pairs, testing::Combine(testing::Bool(), testing::Values(5, 6)));

template <class T>
class Typed : public testing::Test {
 protected:
  T zero{};
};
using Widths = testing::Types<int, long>;
// Each listed type gets its own instantiation, named Typed/0 for int and Typed/1 for long.
TYPED_TEST_SUITE(Typed, Widths);
TYPED_TEST(Typed, ZeroPasses) {
  static_assert(std::is_same_v<TestFixture, Typed<TypeParam>>);
  EXPECT_EQ(this->zero, TypeParam{0});
}

int environment_set_ups = 0;
class CountingEnvironment : public testing::Environment {
 public:
  void SetUp() override { ++environment_set_ups; }
};
// Registering during static initialisation lets the environment's SetUp run once before any test,
// which the Environment test checks.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new CountingEnvironment);

TEST(Environment, SetUpBeforeTestsPasses) { EXPECT_EQ(environment_set_ups, 1); }

}  // namespace
