// Six trivial tests: with three shards, each shard runs two of them.
#include <gtest/gtest.h>

#include <string>

TEST(Sample, Adds) { EXPECT_EQ(2 + 2, 4); }
TEST(Sample, Multiplies) { EXPECT_EQ(6 * 7, 42); }
TEST(Sample, Concatenates) { EXPECT_EQ(std::string("ab") + "c", "abc"); }
TEST(Sample, ComparesLength) { EXPECT_EQ(std::string("four").size(), 4U); }
TEST(Sample, Shifts) { EXPECT_EQ(1U << 4, 16U); }
TEST(Sample, Divides) { EXPECT_EQ(9 / 3, 3); }
