/*
 * Checks the random source alone and through the calls made on a bound machine: when its state
 * moves, what its sequence depends on and the range of its draws.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_machine.h"

namespace platform {
namespace {

using testing::TestMachine;

TEST(RandomSource, AnIntegerDrawBelowNothingIsZeroAndLeavesTheState) {
  RandomSource random;
  random.Seed(12345);
  EXPECT_EQ(random.NextInt(0), 0);
  EXPECT_EQ(random.NextInt(-3), 0);
  EXPECT_EQ(random.state(), 12345u);
  random.NextInt(10);
  // A draw takes one step, state * 134775813 + 1 modulo 2^32, so 12345 becomes 1655067934.
  EXPECT_EQ(random.state(), 12345u * 134775813u + 1u);
}

TEST(Random, SameSequenceAtEveryStartUntilSeeded) {
  auto draws = [](std::int64_t start_ns, bool seed) {
    TestMachine t({.start_time_of_day_ns = start_ns});
    if (seed) Randomize();
    std::vector<double> out;
    // Integers at even places, reals at odd ones.
    for (int i = 0; i < 50; ++i) out.push_back(i % 2 ? RandomReal() : Random(20));
    return out;
  };
  // Start times an hour apart show in the draws only after Randomize.
  EXPECT_EQ(draws(0, false), draws(3'600'000'000'000, false));
  EXPECT_NE(draws(0, true), draws(3'600'000'000'000, true));
  EXPECT_EQ(draws(42'000'000'000, true), draws(42'000'000'000, true));
  for (double v : draws(0, false)) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 19);
  }
  TestMachine t;
  for (int i = 0; i < 1000; ++i) {
    double r = RandomReal();
    ASSERT_GE(r, 0.0);
    ASSERT_LE(r, 1.0);
    int k = Random(20);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 20);
  }
}

}  // namespace
}  // namespace platform
