// A suite with its own main, as GoogleTest's users write it.
#include <gtest/gtest.h>

#include <iostream>

TEST(OwnMain, Passes) { EXPECT_TRUE(true); }
TEST(OwnMain, Fails) { EXPECT_TRUE(false); }

int main(int argc, char** argv) {
  std::cout << "own main\n";
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
